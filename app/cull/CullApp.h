#pragma once

#include <QString>

#include <vector>

// An editing application installed on this computer, as the service lists it. bundlePath is
// the application's desktop entry file.
struct CullApp {
  QString id;
  QString name;
  QString abbr;
  QString bundlePath;
  QString themeColor;

  template <class F>
  void fields(F& f) {
    f.required("id", id);
    f.required("name", name);
    f.required("abbr", abbr);
    f.required("bundlePath", bundlePath);
    f.required("themeColor", themeColor);
  }
};

struct CullAppsResponse {
  std::vector<CullApp> apps;

  template <class F>
  void fields(F& f) {
    f.required("apps", apps);
  }
};
