#include "MapPhotoLibrary.h"

#include "SystemMapPhotoLibrary.h"

#include "platform/SystemPhotoLibrary.h"

MapPhotoLibrary& MapPhotoLibrary::system() {
  static SystemMapPhotoLibrary library(SystemPhotoLibrary::shared());
  return library;
}
