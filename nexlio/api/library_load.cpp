// The shared library's load and unload: the one instance of the library state is built when libnexlio is
// loaded and its entry point attaches it; at unload the entry point detaches it and the objects go in
// reverse order. Only the shared library holds this file; tests build instances of their own.
//
// This object's initialiser runs before those of the static libraries linked in; the layers below keep
// no namespace-scope object whose dynamic initialisation this relies on.
#include <cstdio>
#include <memory>

#include "boardsim/board.h"
#include "nexlio/api/adjust_pictures.h"
#include "nexlio/api/library.h"
#include "platform/clock.h"

namespace {

class LoadedLibrary {
  public:
    LoadedLibrary() {
        try {
            // NEXLIO_BOARD=sim finds the simulated board (and its NEXLIO_BOARD_TRACE) before the job
            // controller opens a device; the clock takes its NEXLIO_TIME_SCALE now, not at its first wait.
            boardsim::InstallBackend();
            (void)platform::NowMs();
            library_ = std::make_unique<nexlio::Library>();
            library_->Attach();
            // Test settings that a picture print left in "config.ini" when the process died go back.
            nexlio::RestoreInterruptedPictureSettings();
        } catch (...) {
            // The exports then find no instance and report failure.
            std::fputs("nexlio: the library state could not be built\n", stderr);
            library_.reset();
        }
    }
    ~LoadedLibrary() {
        if (!library_) return;
        library_->Detach();
        library_.reset();
    }

  private:
    std::unique_ptr<nexlio::Library> library_;
};

LoadedLibrary loaded;

}  // namespace
