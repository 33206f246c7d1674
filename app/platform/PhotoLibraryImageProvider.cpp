#include "PhotoLibraryImageProvider.h"

#include "platform/SystemPhotoLibrary.h"
#include "platform/SystemPhotoLibraryImageProvider.h"

PhotoLibraryImageProvider& PhotoLibraryImageProvider::system() {
  static SystemPhotoLibraryImageProvider provider(SystemPhotoLibrary::shared());
  return provider;
}
