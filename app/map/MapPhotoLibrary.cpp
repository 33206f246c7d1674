#include "MapPhotoLibrary.h"

#include "SystemMapPhotoLibrary.h"

#include "photolibrary/SystemPhotoLibrary.h"

MapPhotoLibrary& MapPhotoLibrary::system() {
  static SystemMapPhotoLibrary library(SystemPhotoLibrary::shared());
  return library;
}
