/*
 * Converts between the raw keys of a print record and what the printer page shows: numbers, list
 * positions and check marks. Load also remembers the raw list keys and the print distance, so that
 * Store can write back unchanged whatever the page could not show exactly. Save runs Check first,
 * then Store on a new record, then writes the file. The tables tie controls to keys and are
 * indexed by the enums of the header, so table order and enum order must agree.
 */
#include "ulvora/printer_page_model.h"

#include <cmath>
#include <limits>

namespace ulvora {

using namespace nexlio;

namespace {

// Dots of 1/180 inch per millimetre and back, as the page has always converted them.
constexpr double kDotsPerMm = 7.086614173228346;
constexpr double kMmPerDot = 0.1411111111111111;
// The largest distance from the flash position whose millimetres the key holds as a signed count of
// ten-thousandths: it stores kMaxPagePrintDistance. Read signed or unsigned, what the page stores is the
// same.
constexpr int64_t kMaxPrintOffset = 1521838;

// The entries cover -4.0 % to +4.0 % in tenths, with +0.0 % at index 40.
constexpr int kHeadCodeEntries = 81;
constexpr int kHeadCodeZero = 40;

// The spot-colour lists show the values 3 to 7; "No use" stores 8.
constexpr int kSpotFirstValue = 3;
constexpr int kSpotLastValue = 7;
constexpr int kSpotNoUseValue = 8;

int32_t ClampTo32(int64_t v) {
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// Inverse of HeadCodeVoltage, at 2.5 units per entry: 25 gives 10.5, cut to 10, and so entry 50.
// Truncation goes towards zero, so negative values start one entry lower: -25 gives -9.5, cut to
// -9, and 39 - 9 is entry 30. The range test runs on the double, before the cast; 102 would be
// entry 81 and gets no selection.
int HeadCodePosition(int32_t voltage) {
    double t = std::trunc(static_cast<double>(voltage) * 0.4 + 0.5);
    double position = t + (voltage >= 0 ? kHeadCodeZero : kHeadCodeZero - 1);
    return position >= 0 && position < kHeadCodeEntries ? static_cast<int>(position) : kNoSelection;
}

// Odd entries lose their half: entry 41 stores 2, not 2.5. HeadCodePosition still finds the same
// entry, as 2 * 0.4 + 0.5 is cut to 1.
int32_t HeadCodeVoltage(int position) {
    return static_cast<int32_t>(std::trunc((position - kHeadCodeZero) * 2.5));
}

// Value 4 is position 1, "White", and 7 is position 4. Both 3 and anything above 7 give position
// 0, "No use", which SpotValue turns into 8.
int SpotPosition(int32_t value) {
    if (value > kSpotLastValue) return 0;
    if (value < kSpotFirstValue) return kNoSelection;
    return value - kSpotFirstValue;
}

int32_t SpotValue(int position) {
    return position == 0 ? kSpotNoUseValue : position + kSpotFirstValue;
}

std::vector<std::string> HeadCodeEntries() {
    std::vector<std::string> entries;
    for (int i = 0; i < kHeadCodeEntries; ++i) {
        int tenths = i - kHeadCodeZero;
        int magnitude = tenths < 0 ? -tenths : tenths;
        // The sign is written apart from the digits because integer division would lose it: index
        // 35 is -5 tenths, and 5 / 10 leaves "0", giving "-0.5 %".
        entries.push_back(std::string(tenths < 0 ? "-" : "+") + std::to_string(magnitude / 10) + "." +
                          std::to_string(magnitude % 10) + " %");
    }
    return entries;
}

}  // namespace

// In the order of PrinterEdit. The entry with key -1 is skipped by the loops in Load and Store,
// which compute the horizontal print position from the flash position and a distance.
const std::array<PageControl, kPrinterEditCount> kPrinterEdits = {{
    {4135, "Horz Origin Setting(dot)", K_horz_motor_zero_pos},
    {4140, "Vert Origin Setting(dot)", K_vert_motor_zero_pos},
    {4137, "Horz Print Pos Setting(dot)", -1},
    {4141, "Vert Print Pos Setting(dot)", K_vert_begin_length},
    {4133, "Horz Length Setting(dot)", K_MachineTotalSteps},
    {4142, "Vert Length Setting(dot)", K_vert_motor_total_length},
    {4136, "Undirection Return Speed", K_single_print_speed},
    {1000, "Flash Pos Setting(dot)", K_base_point_distance},
    {1027, "Locate Horz Pos(Point)", K_PrintPosToPrintHeadDistance},
    {1028, "locate Vert Pos(Point)", K_VertPosToPrintHeadDistance},
    {4134, "", K_cut_paper_length, true},
    {1002, "", K_printer_server_port, true},
}};

// In the order of PrinterList; the spot lists must stay last and together, since Load and Store
// treat them as a range.
const std::array<PageControl, kPrinterListCount> kPrinterLists = {{
    {4138, "One Color Printhead Setting", K_single_color_use_total_printhead},
    {4139, "PrintHead Code Setting", K_printhead_voltage},
    {1001, "Ink Selection", K_ink_mode_select},
    {1003, "Onesize Print Direction", K_one_size_print_direction},
    {1026, "Finish Vert Motor Position Setting", K_PrintOverYPos},
    {1022, "Spot Color Select", K_pingban_print_white_1_2_lines_data},
    {1023, "Spot Color Select", K_pingban_print_white_3_4_lines_data},
    {1024, "Spot Color Select", K_pingban_print_white_5_6_lines_data},
    {1025, "Spot Color Select", K_pingban_print_white_7_8_lines_data},
}};

// The two keys named for left to right sit in the group "Right To Left", and the other way round.
const std::array<PageControl, 4> kLampChecks = {{
    {1004, "Left", K_UV1LampL2ROpenOrClose},
    {1007, "Right", K_UV2LampL2ROpenOrClose},
    {1008, "Left", K_UV1LampR2LOpenOrClose},
    {1009, "Right", K_UV2LampR2LOpenOrClose},
}};

// The index is the bit number, so "Y" at index 3 stands for the value 8. All eight share one key,
// which is read and written as a whole.
const std::array<PageControl, 8> kColourChecks = {{
    {1010, "K", K_color_select_kcmylclm},
    {4035, "C", K_color_select_kcmylclm},
    {4036, "M", K_color_select_kcmylclm},
    {4037, "Y", K_color_select_kcmylclm},
    {4038, "SP1", K_color_select_kcmylclm},
    {4039, "SP2", K_color_select_kcmylclm},
    {4045, "SP3", K_color_select_kcmylclm},
    {4046, "SP4", K_color_select_kcmylclm},
}};

// Both radios stand for one key: 0 is four colours, and Load takes anything else as six.
const PageControl k4ColorModeRadio = {1029, "4 Color Mode", K_8color_printer_color_mode};
const PageControl k6ColorModeRadio = {1030, "6 Color Mode", K_8color_printer_color_mode};

// The lists are built on first use and live until the program ends, so callers may keep the
// reference. Their sizes also decide which positions Load and Store accept.
const std::vector<std::string>& PrinterListEntries(PrinterList list) {
    static const std::vector<std::string> kOneColorHead = {"Only Use Blank Nozzle Print",
                                                           "Use Totol Nozzle Print"};
    static const std::vector<std::string> kHeadCode = HeadCodeEntries();
    static const std::vector<std::string> kInkOrders = {
        "KK CC MM YY", "KK CC YY MM", "KK MM YY CC", "KK MM CC YY", "KK YY MM CC", "KK YY CC MM",
        "CC KK MM YY", "CC KK YY MM", "CC MM YY KK", "CC MM KK YY", "CC YY MM KK", "CC YY KK MM",
        "MM KK YY CC", "MM KK CC YY", "MM CC YY KK", "MM CC KK YY", "MM YY CC KK", "MM YY KK CC",
        "YY KK MM CC", "YY KK CC MM", "YY CC MM KK", "YY CC KK MM", "YY MM CC KK", "YY MM KK CC",
        "MM MM YY YY", "YY YY MM MM", "CM YK KY MC"};
    static const std::vector<std::string> kDirections = {"From Right To Left", "From Left To Right"};
    static const std::vector<std::string> kFinishPositions = {"Cur Position", "Vert Motor Origin",
                                                              "Vert Motor End Pos"};
    static const std::vector<std::string> kSpotColours = {"No use", "White", "Vanish", "Spot_3", "Spot_4"};
    switch (list) {
        case kOneColorHeadList:
            return kOneColorHead;
        case kHeadCodeList:
            return kHeadCode;
        case kInkOrderList:
            return kInkOrders;
        case kDirectionList:
            return kDirections;
        case kFinishPosList:
            return kFinishPositions;
        // The four spot lists share these entries.
        default:
            return kSpotColours;
    }
}

PrinterPageModel::PrinterPageModel() {
    // Holds until Load replaces it with the port from the record.
    values_.edits[kServerPort] = 9100;
}

void PrinterPageModel::Load() {
    Load(CPrintParam(ParamVariant::Page));
}

// The edits come first because the print position is checked against the flash position among
// them.
void PrinterPageModel::Load(const CPrintParam& param) {
    for (size_t i = 0; i < kPrinterEdits.size(); ++i)
        if (kPrinterEdits[i].key >= 0) values_.edits[i] = param.GetParamByIndex(kPrinterEdits[i].key);
    // Signed, and rounded half up: a distance below the flash position, which the page never stores,
    // shows there rather than as the thousands of kilometres its unsigned reading would be.
    loadedPrintDistance_ = param.GetParamByIndex(K_color_block_picture_distance);
    // The key counts ten-thousandths of a millimetre: 254000 is 25.4 mm, which is 180 dots.
    int64_t offset = static_cast<int64_t>(std::floor(loadedPrintDistance_ / 10000.0 * kDotsPerMm + 0.5));
    values_.edits[kHorzPrintPos] = ClampTo32(offset + param.Get_base_point_distance());
    // Taken from the edits, not from `offset`, because the clamp may have changed the position.
    // Store and Check compare against this figure to tell whether the user moved anything.
    loadedPrintOffset_ = PrintOffset();

    for (size_t i = 0; i < kPrinterLists.size(); ++i)
        loadedListKeys_[i] = param.GetParamByIndex(kPrinterLists[i].key);
    // These lists store the position itself; a key outside the entries leaves the list without a
    // selection.
    auto positionIn = [&](PrinterList list) {
        int32_t v = loadedListKeys_[list];
        return v >= 0 && v < static_cast<int32_t>(PrinterListEntries(list).size()) ? v : kNoSelection;
    };
    values_.lists[kOneColorHeadList] = loadedListKeys_[kOneColorHeadList] != 0 ? 1 : 0;
    values_.lists[kHeadCodeList] = HeadCodePosition(loadedListKeys_[kHeadCodeList]);
    values_.lists[kInkOrderList] = positionIn(kInkOrderList);
    values_.lists[kDirectionList] = positionIn(kDirectionList);
    values_.lists[kFinishPosList] = positionIn(kFinishPosList);
    for (int list = kSpotList12; list <= kSpotList78; ++list)
        values_.lists[list] = SpotPosition(loadedListKeys_[list]);

    for (int i = 0; i < 4; ++i) addressBytes_[i] = param.GetServerIpByte(i);
    for (size_t i = 0; i < kLampChecks.size(); ++i)
        values_.lamps[i] = param.GetParamByIndex(kLampChecks[i].key) != 0;
    int32_t colours = param.Get_color_select_kcmylclm();
    for (int bit = 0; bit < 8; ++bit) values_.colours[bit] = (colours >> bit) & 1;
    values_.sixColourMode = param.Get_8color_printer_color_mode() != 0;
}

int64_t PrinterPageModel::PrintOffset() const {
    // Widened first, since the difference of two 32-bit values can need 33 bits.
    return int64_t{values_.edits[kHorzPrintPos]} - values_.edits[kFlashPos];
}

// Only an offset that differs from the loaded one is tested, so a large distance already in the
// file does not block saving. There is no lower limit because Store turns negative offsets into 0.
// With the flash position at 1000, the largest position allowed is 1522838.
std::optional<FieldError> PrinterPageModel::Check() const {
    int64_t offset = PrintOffset();
    if (offset != loadedPrintOffset_ && offset > kMaxPrintOffset) {
        const PageControl& field = kPrinterEdits[kHorzPrintPos];
        return OutOfRange(field.controlId, field.caption, std::numeric_limits<int32_t>::min(),
                          ClampTo32(int64_t{values_.edits[kFlashPos]} + kMaxPrintOffset));
    }
    return std::nullopt;
}

void PrinterPageModel::Store(CPrintParam& param) const {
    for (size_t i = 0; i < kPrinterEdits.size(); ++i)
        if (kPrinterEdits[i].key >= 0) param.SetParamByIndex(kPrinterEdits[i].key, values_.edits[i]);
    // A position left where it was keeps the millimetres it came from: whole dots would round them.
    int64_t offset = PrintOffset();
    // For example, 100000 (10 mm) shows as 71 dots, and converting those back would give about
    // 10.019 mm. The comparison is on the offset, so changing the flash position alone also
    // recomputes the distance, while moving both by the same amount keeps it.
    if (offset == loadedPrintOffset_)
        param.SetParamByIndex(K_color_block_picture_distance, loadedPrintDistance_);
    else
        param.Set_color_block_picture_distance(static_cast<double>(offset > 0 ? offset : 0) * kMmPerDot);

    for (int list = 0; list < kPrinterListCount; ++list) {
        int position = values_.lists[list];
        // Starts from the loaded key, so a list without a selection keeps it: a finish position of
        // 9, outside the three entries, is written back as 9.
        int32_t value = loadedListKeys_[list];
        if (position >= 0 && position < static_cast<int>(PrinterListEntries(PrinterList(list)).size())) {
            if (list == kHeadCodeList)
                value = HeadCodeVoltage(position);
            else if (list >= kSpotList12)
                value = SpotValue(position);
            else
                value = position;
        }
        param.SetParamByIndex(kPrinterLists[list].key, value);
    }

    for (int i = 0; i < 4; ++i) param.SetServerIpByte(i, addressBytes_[i]);
    for (size_t i = 0; i < kLampChecks.size(); ++i)
        param.SetParamByIndex(kLampChecks[i].key, values_.lamps[i] ? 1 : 0);
    // Rebuilt from zero out of the eight checks: K and Y alone give 1 + 8 = 9.
    int32_t colours = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (values_.colours[bit]) colours |= 1 << bit;
    param.Set_color_select_kcmylclm(colours);
    param.Set_8color_printer_color_mode(values_.sixColourMode ? 1 : 0);
}

// `error` is assigned either way, so an old message is cleared when the check passes; 0 with an
// empty `error` then comes from SaveConfig.
int PrinterPageModel::Save(std::optional<FieldError>* error) const {
    std::optional<FieldError> wrong = Check();
    if (error) *error = wrong;
    if (wrong) return 0;
    CPrintParam param(ParamVariant::Page);
    Store(param);
    return param.SaveConfig();
}

}  // namespace ulvora
