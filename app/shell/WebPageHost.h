#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// A page of the core service the web bridge drives by scripts. No view of this program
// shows the page, so nothing implements this outside the tests; the bridge keeps its
// pending values for when one does.
class WebPageHost : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Runs a script in the page. `done`, when given, is called once with the description of
  // the error a throwing script raised, or none.
  virtual void evaluateScript(const QString& script, std::function<void(std::optional<QString> error)> done) = 0;
};
