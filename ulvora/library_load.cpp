// The shared library's load and unload: the one library instance, with the Qt page factory, is built
// when libulvora is loaded and made current; at unload it ends a page set that is left. Only the shared
// library holds this file; tests build instances of their own.
#include <cstdio>
#include <memory>

#include "ulvora/library.h"
#include "ulvora/ui/qt_page_factory.h"

namespace {

class LoadedLibrary {
  public:
    LoadedLibrary() {
        try {
            library_ = std::make_unique<ulvora::Library>(std::make_unique<ulvora::ui::QtPageFactory>());
            ulvora::Library::SetCurrent(library_.get());
        } catch (...) {
            // The page exports then find no instance and report failure.
            std::fputs("ulvora: the library state could not be built\n", stderr);
        }
    }
    ~LoadedLibrary() { library_.reset(); }

  private:
    std::unique_ptr<ulvora::Library> library_;
};

LoadedLibrary loaded;

}  // namespace
