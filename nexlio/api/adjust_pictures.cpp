/*
 * Prints adjustment pictures under temporary settings and puts the earlier settings back
 * afterwards. An export takes the lock, finishes a restore that an earlier run left undone,
 * records the current values of the keys it will change, applies the test values, prints the
 * picture chosen by head type and colour groups, and restores from the record. The recovery file
 * is the state that outlives a crash: it is written before the settings change and deleted only
 * once the old values are saved.
 */
#include "nexlio/api/adjust_pictures.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "nexlio/api/library.h"
#include "nexlio/api/nexlio.h"
#include "nexlio/param/print_param.h"
#include "platform/data_folder.h"
#include "platform/exclusive_file.h"

namespace nexlio {

namespace {

constexpr const char* kRecoveryFileName = "PictureSettings.ini";

// Two picture exports share the job controller and "config.ini": the second would save the first's test
// values as the ones to restore.
std::mutex pictureLock;

// Decides two things for the head pictures: whether their gap keys are zeroed for the print and,
// together with three further types, the third argument of the print call.
bool ZeroGapHeadType(int printerType) {
    return printerType == 10 || printerType == 11 || printerType == 13 || printerType == 14;
}

// The keys an export sets for its print, with their test values.
SavedSettings TestValues(Picture picture, int printerType) {
    SavedSettings values = {{K_pingban_print_white_1_2_lines_data, 4},
                            {K_pingban_print_white_3_4_lines_data, 5},
                            {K_pingban_print_white_5_6_lines_data, 6},
                            {K_pingban_print_white_7_8_lines_data, 7},
                            {K_is_clear_pass_touch, 0},
                            {K_PrintClear, 0},
                            {K_printer_print_mode_360, 0}};
    if (picture != Picture::Vert) values.push_back({K_pass_num, 1});
    const bool headVert = picture == Picture::HeaderVert || picture == Picture::HeaderVert2;
    if (headVert) values.push_back({K_OneSizePrint, 1});
    if (picture == Picture::Horz) values.push_back({K_OneSizePrint, 0});
    if (picture == Picture::Kezi) values.push_back({K_print_adjust_pos_mode, 0});
    // For HeaderVert on type 10 the list ends with 57 entries: the 7 at the top, the pass and size
    // keys, and 8 x 3 x 2 gap keys. The export saves and restores exactly the keys in this list,
    // so a test setting made elsewhere would stay behind after the print.
    if (headVert && ZeroGapHeadType(printerType)) {
        for (int c = 0; c < 8; ++c) {
            for (int g = 0; g < 3; ++g) {
                values.push_back({CPrintParam::HeadGapKeyIndex(c, g), 0});
                values.push_back({CPrintParam::HeadGapKeyIndexR(c, g), 0});
            }
        }
    }
    return values;
}

void ApplySettings(CPrintParam& param, const SavedSettings& settings) {
    for (const auto& [key, value] : settings) param.SetParamByIndex(key, value);
}

// The cutter's registration cross, in plotter units of 1/1016 inch: one inch along the second axis at
// 1016, then two inches along the first at -508.
void CutRegistrationCross() {
    // Each stroke goes up to its start, down on the same spot, down to its end and up again. The
    // travel from (1016, -1016) to (0, -508) is therefore made raised and leaves no cut.
    SendCpInit(0, 0);
    SendCPMotorMove(0, 0);
    SendCPCutUp(1016, 0);
    SendCPCutDown(1016, 0);
    SendCPCutDown(1016, -1016);
    SendCPCutUp(1016, -1016);
    SendCPCutUp(0, -508);
    SendCPCutDown(0, -508);
    SendCPCutDown(2032, -508);
    SendCPCutUp(2032, -508);
    SendCpEnd(0, 0);
}

int PrintPicture(Picture picture, const std::string& path, int printerType, int flashPointDistance,
                 int horzMode) {
    const char* file = path.c_str();
    switch (picture) {
        case Picture::State:
        case Picture::HorzLittle:
        case Picture::TongHead:
            return PrintPrnFile(file, 0, 0, 0, 2);
        case Picture::Vert:
            return PrintPrnFile(file, 1, 0, 0, 2);
        case Picture::Horz:
            return PrintPrnFile(file, 0, 0, 1, horzMode);
        case Picture::GeHead:
            return PrintGeHeadPrnFile(file, 0);
        case Picture::HeaderVert:
        case Picture::HeaderVert2: {
            const bool oneGroupPass =
                ZeroGapHeadType(printerType) || printerType == 22 || printerType == 24 || printerType == 27;
            const int printed = PrintPrnFile(file, 0, oneGroupPass ? 0 : 1, 0, 2);
            // The carriage moves only after the print call has returned, by the distance read from
            // the settings. Without a current library this step is skipped and the print's result
            // is still returned.
            if (Library* library = Library::Current()) {
                library->picPrint().MoveCarriage(1, 1, flashPointDistance);
                library->picPrint().WaitCarriageStop();
            }
            return printed;
        }
        case Picture::Kezi: {
            SendCPPrintAndCutFlag(1);
            const int printed = PrintPrnFile(file, 0, 0, 0, 2);
            CutRegistrationCross();
            return printed;
        }
    }
    return 0;
}

}  // namespace

std::string PictureHeadTypeFolder(int printerType, bool fineBidirectional) {
    static const char* const kFolders[] = {"128/",
                                           "126/",
                                           "500/",
                                           "510/",
                                           "255/",
                                           "246/",
                                           "",
                                           "512/",
                                           "246-12/",
                                           "510-12/",
                                           "246-12-360/",
                                           "510-12-360/",
                                           "Gray-255/",
                                           "1020/",
                                           "1020-8/",
                                           "",
                                           "",
                                           "500-16/",
                                           "500-12/",
                                           "382-16/",
                                           "382-12/",
                                           "Gray-255-180/",
                                           "Ostrane/180/",
                                           "Ostrane-8Color/180/",
                                           "Ostrane-2Head/180/",
                                           "Ostrane-QJ41/180/",
                                           "Ostrane-QJ5/180/",
                                           "Ostrane_QJ5_2HEAD/180/"};
    // The type is the index, so the table's order must not change: 2 gives "500/" and 27 the last
    // entry. Types 6, 15 and 16 have an empty name, as do values outside 0 to 27.
    constexpr int kCount = static_cast<int>(sizeof kFolders / sizeof kFolders[0]);
    if (printerType < 0 || printerType >= kCount) return "";
    // Below type 22 the fine picture lies outside the head folders: type 2 with three as the group
    // value gives "8/Shuang_L.vkw", while the Horz picture gives "500/8/Shuang.vkw".
    if (fineBidirectional && printerType < 22) return "";
    return kFolders[printerType];
}

// The argument is a bit mask filled from the lowest bit, and the folder number is four times the
// bits set: 7 has three, so "12/". A mask with a gap, such as 5, gives an empty name.
std::string PictureColourFolder(int groupHeadsOpen) {
    switch (groupHeadsOpen) {
        case 1:
            return "4/";
        case 3:
            return "8/";
        case 7:
            return "12/";
        case 15:
            return "16/";
        default:
            return "";
    }
}

std::string PictureName(Picture picture, int groupHeadsOpen, int vertAdjustUsePass) {
    if (PictureColourFolder(groupHeadsOpen).empty()) return "";
    const bool fourColours = groupHeadsOpen == 1;
    switch (picture) {
        case Picture::State:
            return "headn.vkw";
        case Picture::HeaderVert:
            // The two spellings differ in the case of the first letter, which counts on a
            // case-sensitive file system, so they cannot be merged.
            return fourColours ? "HeadVert.vkw" : "headVert.vkw";
        case Picture::HeaderVert2:
            return fourColours ? "HeadVert2.vkw" : "headVert2.vkw";
        case Picture::Vert:
            return "vert" + std::to_string(vertAdjustUsePass) + ".vkw";
        case Picture::Horz:
            return "Shuang.vkw";
        case Picture::HorzLittle:
            return "Shuang_L.vkw";
        case Picture::GeHead:
            return "GeVert.vkw";
        case Picture::TongHead:
            return "Tong.vkw";
        case Picture::Kezi:
            return "Kezi_Adjust.vkw";
    }
    return "";
}

std::string PictureRelativePath(Picture picture, int printerType, int groupHeadsOpen, int vertAdjustUsePass) {
    return PictureHeadTypeFolder(printerType, picture == Picture::HorzLittle) +
           PictureColourFolder(groupHeadsOpen) + PictureName(picture, groupHeadsOpen, vertAdjustUsePass);
}

std::string AdjustPictureFolder(int printerType, int groupHeadsOpen, bool fineBidirectional) {
    return platform::DataFolder() + "/" + PictureHeadTypeFolder(printerType, fineBidirectional) +
           PictureColourFolder(groupHeadsOpen);
}

std::string PictureRecoveryPath() {
    return platform::DataFile(kRecoveryFileName);
}

std::string FormatSavedSettings(const SavedSettings& saved) {
    std::string text;
    for (const auto& [key, value] : saved) {
        text += std::string(CPrintParam::KeyName(key)) + "=" + std::to_string(value) + "\n";
    }
    return text;
}

// Keeps the lines it can read and skips the rest, so a damaged line costs one setting and not the
// whole record. A repeated key is kept twice in file order, and the later value is applied last.
SavedSettings ParseSavedSettings(const std::string& text) {
    SavedSettings saved;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const int key = CPrintParam::FindKey(line.substr(0, eq));
        if (key < 0) continue;
        const std::string number = line.substr(eq + 1);
        char* end = nullptr;
        // Cleared first because strtoll signals overflow through errno and does not reset it. Of
        // the rejected values, "12x" fails on its trailing character, "x" for want of digits and
        // 2147483648 on the 32-bit range.
        errno = 0;
        const long long value = std::strtoll(number.c_str(), &end, 10);
        if (number.empty() || end == number.c_str() || *end != '\0' || errno != 0 || value < INT32_MIN ||
            value > INT32_MAX)
            continue;
        saved.push_back({key, static_cast<int32_t>(value)});
    }
    return saved;
}

// Returns 1 only when a record was read and its values were saved; a missing record and a failed
// save both give 0.
int RestoreInterruptedPictureSettings() {
    const std::string path = PictureRecoveryPath();
    std::string text;
    if (platform::ReadWholeFile(path, &text) != platform::OpenStatus::Opened) return 0;
    CPrintParam param;
    ApplySettings(param, ParseSavedSettings(text));
    if (param.SaveConfig() != 1) return 0;
    // Deleted only after the save worked, since the file is the one lasting copy of the old values
    // until then.
    std::remove(path.c_str());
    return 1;
}

int RunPictureExport(Picture picture, int horzMode) {
    std::unique_lock<std::mutex> lock(pictureLock, std::try_to_lock);
    // A second export in this process does not wait its turn: it returns 1 at once and prints
    // nothing.
    if (!lock.owns_lock()) return 1;
    // Has to come before the settings are read: test values left by an interrupted export would
    // otherwise be recorded as the ones to restore.
    RestoreInterruptedPictureSettings();

    CPrintParam param;
    const int printerType = param.GetParamByIndex(K_Printer_type);
    const int groups = param.GetParamByIndex(K_group_heads_open);
    const int usePass = param.GetParamByIndex(K_VertAdjustUsePass);
    const int flashPointDistance = param.GetParamByIndex(K_flash_point_distance);
    const SavedSettings testValues = TestValues(picture, printerType);
    SavedSettings saved;
    for (const auto& [key, value] : testValues) saved.push_back({key, param.GetParamByIndex(key)});

    // The values to restore reach the disk before the test values do; without them no test value is
    // written and the picture is not printed.
    if (!platform::WriteFileReplacing(PictureRecoveryPath(), FormatSavedSettings(saved))) return 1;
    ApplySettings(param, testValues);
    param.SaveConfig();

    const std::string path =
        platform::DataFolder() + "/" + PictureRelativePath(picture, printerType, groups, usePass);
    // The result is not looked at, so the settings are restored after a failed print as well.
    PrintPicture(picture, path, printerType, flashPointDistance, horzMode);

    // A fresh record: keys that others changed meanwhile keep their new values.
    RestoreInterruptedPictureSettings();
    return 1;
}

}  // namespace nexlio
