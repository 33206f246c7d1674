#pragma once

#include "design/DSSurface.h"

#include <QHBoxLayout>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

class DSSurfaceFrame;

// Components laid out on a window for the design tests and the design gallery tool.

// The folder the component galleries write their pictures to: <build>/design-gallery.
QString galleryDir();
// A shown, canvas-coloured window of `width` holding the components with air around them.
std::unique_ptr<QWidget> canvas(const std::function<void(QVBoxLayout*)>& fill, int width = 560);
// A nested layout rather than a container widget, as pages do, so shadows may reach past it.
QHBoxLayout* row(QVBoxLayout* into, int spacing, std::initializer_list<QWidget*> widgets);
// A surface holding a card title, at least 150 × 70.
DSSurfaceFrame* surface(const DSSurface& s, const QString& text);
