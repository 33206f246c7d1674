#pragma once

#include <QString>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

// The folder the component galleries write their pictures to: <build>/design-gallery.
QString galleryDir();
// A shown, canvas-coloured window of `width` holding the components with air around them.
std::unique_ptr<QWidget> canvas(const std::function<void(QVBoxLayout*)>& fill, int width = 560);
// A nested layout rather than a container widget, as pages do, so shadows may reach past it.
QHBoxLayout* row(QVBoxLayout* into, int spacing, std::initializer_list<QWidget*> widgets);
