/*
 * Wraps the program's shared photo library in a single image provider, built on first use.
 */
#include "PhotoLibraryImageProvider.h"

#include "photolibrary/SystemPhotoLibrary.h"
#include "photolibrary/SystemPhotoLibraryImageProvider.h"

PhotoLibraryImageProvider& PhotoLibraryImageProvider::system() {
  static SystemPhotoLibraryImageProvider provider(SystemPhotoLibrary::shared());
  return provider;
}
