// The media edge detection with the carriage.
#include "nexlio/api/library.h"

namespace nexlio {

// The detection comes with the device operations; until then no edge is found, so a job that needs the
// edges measured is refused.
int Library::GetAdjustPaperDown(int* left, int* right) {
    if (left) *left = 0;
    if (right) *right = 0;
    return 0;
}

}  // namespace nexlio
