// The adjustment pictures: shipped raster files that the engineer prints to read the printer's state
// (nozzles, head alignment, feed step, bidirectional registration, cutter registration). Each picture
// export overrides a few settings with test values for its print and puts them back after it; the values
// it overrode are kept in a recovery file first, so a crash during the print loses no calibration.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nexlio {

class CPrintParam;

enum class Picture {
    State,        // headn.vkw: nozzle state
    HeaderVert,   // HeadVert.vkw: head-to-head vertical alignment
    HeaderVert2,  // HeadVert2.vkw
    Vert,         // vert<pass>.vkw: feed step
    Horz,         // Shuang.vkw: bidirectional registration
    HorzLittle,   // Shuang_L.vkw: fine bidirectional registration
    GeHead,       // GeVert.vkw: head-to-head alignment
    TongHead,     // Tong.vkw: same-colour alignment
    Kezi,         // Kezi_Adjust.vkw: cutter registration
};

// The head-type folder of a picture ("128/", "Ostrane/180/", or "" for none). The fine bidirectional
// picture has a head-type folder only for head types 22 to 27.
std::string PictureHeadTypeFolder(int printerType, bool fineBidirectional = false);
// The colour folder of group_heads_open: "4/", "8/", "12/", "16/", else "".
std::string PictureColourFolder(int groupHeadsOpen);
// The file name after the colour folder; "" when there is no colour folder.
std::string PictureName(Picture picture, int groupHeadsOpen, int vertAdjustUsePass);
// The picture's path below the data folder, joined with '/': the folder alone when group_heads_open
// has no colour folder (its opening then fails).
std::string PictureRelativePath(Picture picture, int printerType, int groupHeadsOpen, int vertAdjustUsePass);
// AdjustPictureFolder: the data folder and the head-type and colour folders, ending in '/'.
std::string AdjustPictureFolder(int printerType, int groupHeadsOpen, bool fineBidirectional = false);

// Prints a picture as one job of the host-stream exports; 1 when it was sent to the end, else 0 after at
// most one line on standard output.
int PrintPrnFile(const char* path, int vertTest, int c, int shuang, int printMode);
// The head-to-head picture: the page is lengthened by this job's row delays.
int PrintGeHeadPrnFile(const char* path, int vertTest);

// The keys a picture export overrode, with the values they held before (key index, value).
using SavedSettings = std::vector<std::pair<int, int32_t>>;

// The recovery file of the overridden settings, in the data folder.
std::string PictureRecoveryPath();
std::string FormatSavedSettings(const SavedSettings& saved);
// Lines that name no key or hold no number are skipped.
SavedSettings ParseSavedSettings(const std::string& text);

// When a picture print was interrupted (the recovery file is there), writes its saved values back into
// "config.ini" and removes the file; the file stays when the record could not be saved. 1 when settings
// were restored.
int RestoreInterruptedPictureSettings();

// Runs one picture export with its test settings (what the exports of nexlio.h do): 1 always. A second
// export while one runs does nothing.
int RunPictureExport(Picture picture, int horzMode = 2);

}  // namespace nexlio
