/*
 * Keeps the printer settings in memory as 32-bit integers addressed by key index, and converts
 * them to the units callers use. Construction fills in the defaults of the chosen variant and then
 * lays the lines of the configuration file over them; saving writes the keys back in index order.
 * Slot decides where an index lives: the two families of vertical adjustments have their own
 * tables, the other keys sit in values_. Getters and setters scale on the way out and in, by 10000
 * for fixed point or by a factor taken from other settings, so changing ConfigFreqNum, for
 * example, changes what many getters return without touching the stored numbers.
 */
#include "nexlio/param/print_param.h"

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "nexlio/param/settings_text.h"

namespace nexlio {

namespace {

// The pass counts whose vertical adjustments are keys of the file, in key order.
constexpr std::array<int, 10> kVertKeyPasses = {1, 2, 3, 4, 6, 8, 12, 16, 32, 64};

// One override of a device default, applied by index when the page defaults are built.
struct PageDefault {
    int index;
    int32_t value;
};

// The page variant's defaults where they differ from the device's.
constexpr PageDefault kPageDefaults[] = {
    {K_distance_color_0_color_1, 0},
    {K_distance_color_1_color_2, -255},
    {K_distance_color_2_color_3, 85},
    {K_distance_color_3_color_4, 85},
    {K_distance_color_4_color_5, 85},
    {K_distance_color_5_color_6, 0},
    {K_distance_color_6_color_7, 0},
    {K_distance_color_0_color_1_R, 0},
    {K_distance_color_1_color_2_R, -255},
    {K_distance_color_2_color_3_R, 85},
    {K_distance_color_3_color_4_R, 85},
    {K_distance_color_4_color_5_R, 85},
    {K_distance_color_5_color_6_R, 0},
    {K_distance_color_6_color_7_R, 0},
    {K_distance_color_1_color_2_extra, -3},
    {K_distance_color_2_color_3_extra, 1},
    {K_distance_color_3_color_4_extra, 1},
    {K_distance_color_4_color_5_extra, 1},
    {K_distance_color_5_color_6_extra, 1},
    {K_distance_color_1_color_2_R_extra, -3},
    {K_distance_color_2_color_3_R_extra, 1},
    {K_distance_color_3_color_4_R_extra, 1},
    {K_distance_color_4_color_5_R_extra, 1},
    {CPrintParam::HeadGapKeyIndex(2, 2), -16},
    {CPrintParam::HeadGapKeyIndex(3, 2), -16},
    {CPrintParam::HeadGapKeyIndex(4, 2), -16},
    {CPrintParam::HeadGapKeyIndex(5, 2), -16},
    {CPrintParam::HeadGapKeyIndexR(2, 2), -16},
    {CPrintParam::HeadGapKeyIndexR(3, 2), -16},
    {CPrintParam::HeadGapKeyIndexR(4, 2), -16},
    {CPrintParam::HeadGapKeyIndexR(5, 2), -16},
    {K_Printer_type, 25},
};

// Names and both sets of defaults, all indexed by key. The arrays start at zero, which is the
// device default of the generated keys, as only the single keys are given values.
struct KeyTable {
    SettingKeyTable names;
    std::array<int32_t, CPrintParam::kKeyCount> deviceDefaults{};
    std::array<int32_t, CPrintParam::kKeyCount> pageDefaults{};
};

// Builds the name of each key at its index. The single-key list leaves 29 to 76, 121 to 180 and
// 320 to 379 free, which is 48, 60 and 60 indices, as many as the loops below generate: 8 x 3 x 2
// head gaps and twice 6 x 10 vertical adjustments.
std::vector<std::string> BuildKeyNames() {
    std::vector<std::string> names(CPrintParam::kKeyCount);
// Quoting the token also works for names that begin with a digit, such as 8color_printer_uv_mode.
#define NEXLIO_PARAM_NAME(index, name, value) names[index] = #name;
    NEXLIO_PARAM_SINGLE_KEYS(NEXLIO_PARAM_NAME)
#undef NEXLIO_PARAM_NAME
    for (int c = 0; c < 8; ++c) {
        // Three gaps between neighbouring heads for each of eight colours: c = 2, g = 1 gives
        // distance_color_2_1_2 and, for the reverse direction, distance_color_2_1_2_R.
        for (int g = 0; g < 3; ++g) {
            std::string gap =
                "distance_color_" + std::to_string(c) + "_" + std::to_string(g) + "_" + std::to_string(g + 1);
            names[static_cast<size_t>(CPrintParam::HeadGapKeyIndex(c, g))] = gap;
            names[static_cast<size_t>(CPrintParam::HeadGapKeyIndexR(c, g))] = gap + "_R";
        }
    }
    // The file counts the settings of step_motor_jiezhi from 1, the code from 0: d = 0 and k = 4
    // give PrintVertAdjust6Pass_JieZhi_1, because entry 4 of the pass list is 6.
    for (int d = 0; d < 6; ++d) {
        for (size_t k = 0; k < kVertKeyPasses.size(); ++k) {
            std::string key = "PrintVertAdjust" + std::to_string(kVertKeyPasses[k]) + "Pass_JieZhi_" +
                              std::to_string(d + 1);
            // Ten indices per d, one for each entry of kVertKeyPasses; Slot undoes this same
            // layout, so the two must change together.
            names[static_cast<size_t>(K_PrintVertAdjustFirst + 10 * d) + k] = key;
            names[static_cast<size_t>(K_KezijiVertAdjustFirst + 10 * d) + k] = "Keziji_" + key;
        }
    }
    return names;
}

// Builds the table on first use and keeps it for the rest of the run. The language makes this
// initialisation run once even when several threads arrive together.
const KeyTable& Keys() {
    static const KeyTable table = [] {
        KeyTable t{SettingKeyTable(BuildKeyNames()), {}, {}};
#define NEXLIO_PARAM_DEFAULT(index, name, value) t.deviceDefaults[index] = value;
        NEXLIO_PARAM_SINGLE_KEYS(NEXLIO_PARAM_DEFAULT)
#undef NEXLIO_PARAM_DEFAULT
        t.pageDefaults = t.deviceDefaults;
        // The overrides go on after the copy, so a page default that is not listed follows the
        // device default.
        for (const PageDefault& d : kPageDefaults) t.pageDefaults[static_cast<size_t>(d.index)] = d.value;
        return t;
    }();
    return table;
}

// Low 32 bits of a truncated product, for any finite magnitude.
int32_t Low32(double integral) {
    // An infinity or NaN has no low bits, and fmod would turn it into NaN, whose conversion to an
    // integer is undefined.
    if (!std::isfinite(integral)) return 0;
    double m = std::fmod(integral, 4294967296.0);
    // fmod keeps the sign of its argument, and converting a negative double to an unsigned type is
    // undefined. Adding 2^32 gives the two's complement pattern instead: -1 becomes 4294967295,
    // which is stored as -1.
    if (m < 0) m += 4294967296.0;
    return static_cast<int32_t>(static_cast<uint32_t>(m));
}

// value x 10000 truncated toward zero, except that a value which some stored integer reads back as exactly
// stores that integer: a value read and written back unchanged keeps its integer.
template <typename Real, typename Getter>
int32_t ToFixedPoint(Real value, Getter readBack) {
    // The product is formed in double even for a float argument, so the float's own rounding error
    // stays visible to the test below.
    double product = static_cast<double>(value) * 10000.0;
    if (!std::isfinite(product)) return 0;
    double truncated = std::trunc(product);
    // The nearest integer is taken only if the key's own getter reads it back as exactly the given
    // value. A stored 265957 reads as the float 26.5957, which lies slightly low and gives about
    // 265956.993; plain truncation would store 265956, while the read-back test restores 265957.
    // For 1.00007 the product is about 10000.7, but 10001 reads back as 1.0001, so the truncated
    // 10000 is stored. The readBack passed in therefore has to be the conversion the getter uses.
    double nearest = std::nearbyint(product);
    if (nearest != truncated && std::fabs(nearest) < 9.0e15 && readBack(Low32(nearest)) == value)
        return Low32(nearest);
    return Low32(truncated);
}

// Reads the 32 bits as unsigned, so values from 214748.3648 up to 429496.7295 can be held although
// the stored integer is then negative: -1 reads as 429496.7295.
double UnsignedFixed(int32_t stored) {
    return static_cast<double>(static_cast<uint32_t>(stored)) / 10000.0;
}
// Divides in double and rounds to float once at the end; the float setters compare against this
// exact rounding.
float UnsignedFixedF(int32_t stored) {
    return static_cast<float>(UnsignedFixed(stored));
}
// For positions that may lie on either side of zero: -15000 reads as -1.5.
double SignedFixed(int32_t stored) {
    return static_cast<double>(stored) / 10000.0;
}
// A distance that cannot be negative: a negative stored value (a hand edit) reads as 0, not as the
// hundreds of kilometres its unsigned reading would be.
double NonNegativeFixed(int32_t stored) {
    return stored < 0 ? 0.0 : SignedFixed(stored);
}

// Expects lo <= hi. It keeps selector settings, which a file can set to any integer, inside the
// groups of consecutive keys they index.
int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Keeps the low 32 bits, going through unsigned types so that no signed overflow occurs:
// 3000000000 becomes -1294967296.
int32_t Wrap32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

}  // namespace

int CountOpenHeadGroups(int mask) {
    // Indexed by a four-bit mask. Bits that form one unbroken run give their number, so 6 (bits 1
    // and 2) gives 2 and 15 gives 4; a mask with a gap, such as 5 or 11, gives 0, just as an empty
    // one does.
    static constexpr int kGroups[16] = {0, 1, 1, 2, 1, 0, 2, 3, 1, 0, 0, 0, 2, 0, 3, 4};
    // Only the low four bits count, which also keeps negative or larger masks inside the table.
    return kGroups[mask & 15];
}

CPrintParam::CPrintParam() : CPrintParam(ParamVariant::Device) {}

// The argument is ignored; the object is the same as a default-constructed one.
CPrintParam::CPrintParam(int) : CPrintParam(ParamVariant::Device) {}

// The tables are zeroed first because the defaults reach only slots that have a key. Of the 64
// pass counts per row just ten do; the others would otherwise hold indeterminate values. After
// this the object already carries the contents of the configuration file, if it could be read.
CPrintParam::CPrintParam(ParamVariant variant) : variant_(variant) {
    for (auto& row : printVert_) std::fill(std::begin(row), std::end(row), 0);
    for (auto& row : kezijiVert_) std::fill(std::begin(row), std::end(row), 0);
    std::fill(std::begin(values_), std::end(values_), 0);
    LoadConfig();
}

// An index outside the key range gives an empty view.
std::string_view CPrintParam::KeyName(int index) {
    if (index < 0 || index >= kKeyCount) return {};
    return Keys().names.Name(index);
}

// A negative result means that no key has this name, which is what ParseConfigLine relies on.
int CPrintParam::FindKey(std::string_view name) {
    return Keys().names.Find(name);
}

// An index outside the key range gives 0, which cannot be told from a real default of 0.
int32_t CPrintParam::DefaultValue(int index, ParamVariant variant) {
    if (index < 0 || index >= kKeyCount) return 0;
    const KeyTable& keys = Keys();
    return (variant == ParamVariant::Page ? keys.pageDefaults
                                          : keys.deviceDefaults)[static_cast<size_t>(index)];
}

// Maps a key index to its storage, or null outside the key range. The generic access by index goes
// through here; code that touches values_ directly must not do so for vertical adjustment keys,
// since their entries in values_ are not the ones read.
int32_t* CPrintParam::Slot(int index) {
    if (index < 0 || index >= kKeyCount) return nullptr;
    for (auto [first, table] : {std::pair{int{K_PrintVertAdjustFirst}, &printVert_},
                                std::pair{int{K_KezijiVertAdjustFirst}, &kezijiVert_}}) {
        // Each family has 60 keys, ten per row. Offset 14 is row 1, entry 4 of the pass list,
        // which is 6 passes, so it lands in column 5.
        if (index >= first && index < first + 60) {
            int offset = index - first;
            return &(*table)[offset / 10][kVertKeyPasses[static_cast<size_t>(offset % 10)] - 1];
        }
    }
    return &values_[index];
}

const int32_t* CPrintParam::Slot(int index) const {
    // Casting const away is sound here because the other overload only computes an address, and
    // the result becomes const again on return.
    return const_cast<CPrintParam*>(this)->Slot(index);
}

// Stores the raw integer without scaling or range check; an index outside the key range is
// ignored.
void CPrintParam::SetParamByIndex(int index, int32_t value) {
    if (int32_t* slot = Slot(index)) *slot = value;
}

int32_t CPrintParam::GetParamByIndex(int index) const {
    const int32_t* slot = Slot(index);
    // For an index outside the key range the index itself comes back, so a caller that needs to
    // notice this has to check the index first.
    return slot ? *slot : index;
}

// Resets the keyed slots only. Adjustments for pass counts without a key, such as 5, keep what was
// set before.
void CPrintParam::LoadConfigDefaults() {
    for (int i = 0; i < kKeyCount; ++i) SetParamByIndex(i, DefaultValue(i, variant_));
}

// Returns 1 only when a file was read. Otherwise it returns 0 with the defaults in place, and
// lastLoad_ keeps the reason for SaveConfig.
int CPrintParam::LoadConfig() {
    // Defaults come first, so a key that the file lacks ends up with its default and not with a
    // value from before the reload.
    LoadConfigDefaults();
    std::string text;
    lastLoad_ = ReadConfigFile(&text);
    if (lastLoad_ != LoadResult::Loaded) return 0;
    ForEachSettingLine(text, [this](std::string_view line) { ParseConfigLine(line.data(), line.size()); });
    return 1;
}

void CPrintParam::ParseConfigLine(const char* text, size_t length) {
    std::string_view key;
    int32_t value;
    // A line that does not parse, or that names an unknown key, is skipped without failing the
    // load. If a key occurs more than once, the line parsed last wins.
    if (!ParseSettingLine(std::string_view(text, length), &key, &value)) return;
    int index = FindKey(key);
    if (index >= 0) SetParamByIndex(index, value);
}

// Writes raw stored integers for all keys in index order, including those still at their default.
// Unknown lines of a loaded file are not kept, and vertical adjustments for pass counts without a
// key do not appear.
std::string CPrintParam::FormatConfig() const {
    std::string text;
    // An estimate of 40 bytes per line to avoid repeated growth; longer text still fits.
    text.reserve(kKeyCount * 40);
    for (int i = 0; i < kKeyCount; ++i) AppendSettingLine(&text, KeyName(i), GetParamByIndex(i));
    return text;
}

int CPrintParam::SaveConfig() {
    // After a failed read the object holds defaults and not the user's settings, so saving would
    // replace the existing file with them. A later LoadConfig that does not fail allows saving
    // again.
    if (lastLoad_ == LoadResult::Failed) return 0;
    return WriteConfigFile(FormatConfig()) ? 1 : 0;
}

// Keeps two keys in step. SetParamByIndex and Set_is_clear_pass_touch write just one of them, so
// the two can differ after those or after loading a file.
void CPrintParam::Set_print_eclosion_type(int value) {
    values_[K_print_eclosion_type] = value;
    values_[K_is_clear_pass_touch] = value;
}

// --- fixed point

float CPrintParam::Get_VertMotorOneStepLength() const {
    return UnsignedFixedF(values_[K_VertMotorOneStepLength]);
}
void CPrintParam::Set_VertMotorOneStepLength(float v) {
    // The getter's conversion is passed along so that setting what was just read leaves the stored
    // integer unchanged.
    values_[K_VertMotorOneStepLength] = ToFixedPoint(v, UnsignedFixedF);
}
float CPrintParam::Get_step_to_mulse() const {
    return UnsignedFixedF(values_[K_step_to_mulse]);
}
void CPrintParam::Set_step_to_mulse(float v) {
    values_[K_step_to_mulse] = ToFixedPoint(v, UnsignedFixedF);
}
float CPrintParam::Get_Adjust_Vert_Motor_Move_Device_Dpi() const {
    return UnsignedFixedF(values_[K_Adjust_Vert_Motor_Move_Device_Dpi]);
}
void CPrintParam::Set_Adjust_Vert_Motor_Move_Device_Dpi(float v) {
    values_[K_Adjust_Vert_Motor_Move_Device_Dpi] = ToFixedPoint(v, UnsignedFixedF);
}
double CPrintParam::Get_distance_carriage_paper() const {
    return UnsignedFixed(values_[K_distance_carriage_paper]);
}
void CPrintParam::Set_distance_carriage_paper(double v) {
    values_[K_distance_carriage_paper] = ToFixedPoint(v, UnsignedFixed);
}
double CPrintParam::Get_paint_color_block_width() const {
    return UnsignedFixed(values_[K_paint_color_block_width]);
}
double CPrintParam::Get_color_block_picture_distance() const {
    // A negative stored value reads as 0 but stays negative in storage and is saved as such until
    // the setter is called.
    return NonNegativeFixed(values_[K_color_block_picture_distance]);
}
void CPrintParam::Set_color_block_picture_distance(double v) {
    values_[K_color_block_picture_distance] = ToFixedPoint(v, NonNegativeFixed);
}
double CPrintParam::Get_finish_Print_Vert_distance() const {
    return UnsignedFixed(values_[K_finish_Print_Vert_distance]);
}
double CPrintParam::Get_vert_once_move() const {
    return UnsignedFixed(values_[K_vert_once_move]);
}
void CPrintParam::Set_vert_once_move(double v) {
    values_[K_vert_once_move] = ToFixedPoint(v, UnsignedFixed);
}
double CPrintParam::Get_keziji_x_step_to_mulse() const {
    return UnsignedFixed(values_[K_keziji_x_step_to_mulse]);
}
void CPrintParam::Set_keziji_x_step_to_mulse(double v) {
    values_[K_keziji_x_step_to_mulse] = ToFixedPoint(v, UnsignedFixed);
}
double CPrintParam::Get_keziji_y_step_to_mulse() const {
    return UnsignedFixed(values_[K_keziji_y_step_to_mulse]);
}
double CPrintParam::Get_keziji_horz_origin_pos() const {
    return SignedFixed(values_[K_keziji_horz_origin_pos]);
}
double CPrintParam::Get_keziji_vert_origin_pos() const {
    return SignedFixed(values_[K_keziji_vert_origin_pos]);
}

// --- head distances

int CPrintParam::HeadDistanceFactor() const {
    if (variant_ == ParamVariant::Page) {
        switch (values_[K_ConfigFreqNum]) {
            case 1:
                return 2;
            case 2:
                return 4;
            case 4:
                return 8;
            default:
                return 1;
        }
    }
    return values_[K_printer_print_mode_360] == 1 ? 2 : 1;
}

// Takes 64 bits so that a sum of two stored values times a factor of up to 8 cannot overflow
// before it is wrapped to 32.
int CPrintParam::ScaleHeadDistance(int64_t value) const {
    return Wrap32(value * HeadDistanceFactor());
}

// Integer division drops the remainder toward zero, so a round trip can lose a little: with factor
// 4, 10 is stored as 2 and reads back as 8.
int CPrintParam::UnscaleHeadDistance(int value) const {
    return value / HeadDistanceFactor();
}

// Eight colours with three gaps each, both counted from 0. Outside that, the getters below give 0
// and the setters do nothing.
static bool ValidGap(int c, int g) {
    return c >= 0 && c < 8 && g >= 0 && g < 3;
}

int CPrintParam::GetHeadGap(int c, int g) const {
    return ValidGap(c, g) ? ScaleHeadDistance(values_[HeadGapKeyIndex(c, g)]) : 0;
}
int CPrintParam::GetHeadGapR(int c, int g) const {
    return ValidGap(c, g) ? ScaleHeadDistance(values_[HeadGapKeyIndexR(c, g)]) : 0;
}
void CPrintParam::SetHeadGap(int c, int g, int v) {
    if (ValidGap(c, g)) values_[HeadGapKeyIndex(c, g)] = UnscaleHeadDistance(v);
}
void CPrintParam::SetHeadGapR(int c, int g, int v) {
    if (ValidGap(c, g)) values_[HeadGapKeyIndexR(c, g)] = UnscaleHeadDistance(v);
}

// Colour t (clamped: below 0 as 1, above 7 as 7) -> its base or extra key, forward or reverse; colour 0 has
// the one key distance_before_color_0.
int CPrintParam::ColorKeyIndex(int t, bool reverse, bool extra) const {
    // Colour 0 ignores both flags, so its extra setters write the same key as its distance
    // setters.
    if (t == 0) return K_distance_before_color_0;
    // The arithmetic below depends on the seven keys of each group having consecutive indices: t =
    // 3, forward, base gives index 1 + 2 = 3, distance_color_2_color_3.
    t = t < 0 ? 1 : (t > 7 ? 7 : t);
    if (!extra)
        return reverse ? K_distance_color_0_color_1_R + (t - 1) : K_distance_color_0_color_1 + (t - 1);
    return reverse ? K_distance_color_0_color_1_R_extra + (t - 1)
                   : K_distance_color_0_color_1_extra + (t - 1);
}

int CPrintParam::GetColorDistance(int t) const {
    // Colour 0 has to leave here: its base and extra lookups give the same key, and the sum below
    // would count it twice.
    if (t == 0) return ScaleHeadDistance(values_[K_distance_before_color_0]);
    // Base and extra are added before scaling, in 64 bits. With the page defaults colour 2 is -255
    // + -3 = -258, and the factor of 4 for the default ConfigFreqNum of 2 makes it -1032.
    return ScaleHeadDistance(int64_t{values_[ColorKeyIndex(t, false, false)]} +
                             values_[ColorKeyIndex(t, false, true)]);
}
int CPrintParam::GetColorDistanceR(int t) const {
    if (t == 0) return ScaleHeadDistance(values_[K_distance_before_color_0]);
    return ScaleHeadDistance(int64_t{values_[ColorKeyIndex(t, true, false)]} +
                             values_[ColorKeyIndex(t, true, true)]);
}
int CPrintParam::GetColorExtra(int t) const {
    return ScaleHeadDistance(values_[ColorKeyIndex(t, false, true)]);
}
int CPrintParam::GetColorExtraR(int t) const {
    return ScaleHeadDistance(values_[ColorKeyIndex(t, true, true)]);
}

// The device variant stores colour distances as given; the page variant divides every head distance by
// its page factor.
void CPrintParam::SetColorDistance(int t, int v) {
    // Only the base key is written. The extra is left alone and is added again on reading, so what
    // GetColorDistance returns differs from v by the scaled extra.
    values_[ColorKeyIndex(t, false, false)] = variant_ == ParamVariant::Page ? UnscaleHeadDistance(v) : v;
}
void CPrintParam::SetColorDistanceR(int t, int v) {
    values_[ColorKeyIndex(t, true, false)] = variant_ == ParamVariant::Page ? UnscaleHeadDistance(v) : v;
}
void CPrintParam::SetColorExtra(int t, int v) {
    values_[ColorKeyIndex(t, false, true)] = variant_ == ParamVariant::Page ? UnscaleHeadDistance(v) : v;
}
void CPrintParam::SetColorExtraR(int t, int v) {
    values_[ColorKeyIndex(t, true, true)] = variant_ == ParamVariant::Page ? UnscaleHeadDistance(v) : v;
}

// --- speeds and resolution scaling

int64_t CPrintParam::ScaleByResolution(int32_t value) const {
    int code = values_[K_ConfigFreqNum];
    if (variant_ == ParamVariant::Page) {
        switch (code) {
            case 0:
                return value;
            case 1:
                return int64_t{value} * 2;
            case 2:
                return int64_t{value} * 4;
            case 4:
                return int64_t{value} * 8;
            default:
                return 1;
        }
    }
    switch (code) {
        case 0:
            return value;
        case 1:
            return int64_t{value} * 2;
        case 2:
            return int64_t{value} * 4;
        case 3:
            // Four thirds, rounded to the nearest by adding one half before truncation: 5 gives
            // 6.67 and so 7. SetHorzAdjust goes back with 7 * 3 / 4 = 5.
            return static_cast<int64_t>(static_cast<double>(static_cast<uint32_t>(value)) * 4.0 / 3.0 + 0.5);
        case 4:
            return int64_t{value} * 8;
        case 5:
            return int64_t{value} * 16;
        default:
            return 1;
    }
}

// An i outside 0 to 2 is clamped, so it picks the slowest or the fastest key. With the defaults, i
// = 0 gives 10 * 4 = 40.
int CPrintParam::GetMotorSpeed(int i) const {
    static constexpr int kKeys[3] = {K_Motor_Speed_100, K_Motor_Speed_250, K_Motor_Speed_330};
    return Wrap32(ScaleByResolution(values_[kKeys[Clamp(i, 0, 2)]]));
}

int CPrintParam::GetVertMotorSpeed() const {
    // Relies on the three speed keys being consecutive. A setting outside 0 to 2 uses the nearest
    // end; the default 0 gives 15.
    return values_[K_Vert_motor_speed_1 + Clamp(values_[K_Vert_Speed_setting], 0, 2)];
}

int CPrintParam::GetFanSpeed() const {
    // The order is high, middle, low, so setting 0 is the fastest: 250, 220 and 200 by default.
    return values_[K_Fan_High_Speed + Clamp(values_[K_Fan_Speed_Setting], 0, 2)];
}

// --- vertical adjustments

static bool ValidVert(int d, int p) {
    return d >= 0 && d < 6 && p >= 1 && p <= 64;
}

int CPrintParam::GetVertAdjust(int d, int p) const {
    return ValidVert(d, p) ? printVert_[d][p - 1] : 0;
}
void CPrintParam::SetVertAdjust(int d, int p, int v) {
    if (ValidVert(d, p)) printVert_[d][p - 1] = v;
}
// Uses the current step_motor_jiezhi and pass_num. Both can come from a file with any value, and a
// pair outside the table gives 0.
int CPrintParam::GetCurrentVertAdjust() const {
    return GetVertAdjust(values_[K_step_motor_jiezhi], values_[K_pass_num]);
}
int CPrintParam::GetCurrentKezijiVertAdjust() const {
    int d = values_[K_step_motor_jiezhi];
    // Reads the one-pass column whatever pass_num is; checking with p = 1 leaves d as the only
    // condition.
    return ValidVert(d, 1) ? kezijiVert_[d][0] : 0;
}

// --- horizontal adjustments

int CPrintParam::HorzAdjustKeyIndex(int type, int i) const {
    i = Clamp(i, 0, 2);
    switch (type) {
        case 2:
            return K_print_horz_adjust_1Mode_Speed2 + i;
        case 3:
            return K_print_horz_adjust_1Mode_Speed3 + i;
        case 4:
            return K_print_horz_adjust_4PMode_Speed1;
        default:
            return K_print_horz_adjust_1Mode_Speed1 + i;
    }
}

// Returns the value scaled for the current resolution; GetHorzAdjustRaw gives the stored number
// itself.
int CPrintParam::GetHorzAdjust(int type, int i) const {
    return Wrap32(ScaleByResolution(values_[HorzAdjustKeyIndex(type, i)]));
}

// Undoes the scaling of GetHorzAdjust with integer division. The remainder is lost: under code 2,
// 10 is stored as 2 and reads back as 8. A code the variant does not scale by leaves the stored
// value as it was.
void CPrintParam::SetHorzAdjust(int type, int i, int v) {
    int32_t& slot = values_[HorzAdjustKeyIndex(type, i)];
    switch (values_[K_ConfigFreqNum]) {
        case 0:
            slot = v;
            break;
        case 1:
            slot = v / 2;
            break;
        case 2:
            slot = v / 4;
            break;
        case 3:
            // Multiplies in 64 bits before dividing, as v * 3 could overflow an int. The page
            // variant has no scaling for codes 3 and 5, so it stores nothing for them.
            if (variant_ == ParamVariant::Device) slot = Wrap32(int64_t{v} * 3 / 4);
            break;
        case 4:
            slot = v / 8;
            break;
        case 5:
            if (variant_ == ParamVariant::Device) slot = v / 16;
            break;
        default:
            break;
    }
}

int CPrintParam::GetHorzAdjustRaw(int type, int i) const {
    return values_[HorzAdjustKeyIndex(type, i)];
}
// Stores v without dividing it, so GetHorzAdjust returns it multiplied when the resolution factor
// is above 1.
void CPrintParam::SetHorzAdjustRaw(int type, int i, int v) {
    values_[HorzAdjustKeyIndex(type, i)] = v;
}
int CPrintParam::GetCurrentHorzAdjust(int type) const {
    // Speed_setting serves as the speed position and is clamped to 0 to 2 in the key lookup.
    return GetHorzAdjust(type, values_[K_Speed_setting]);
}
void CPrintParam::SetCurrentHorzAdjust(int type, int v) {
    SetHorzAdjust(type, values_[K_Speed_setting], v);
}

// The same selection as HorzAdjustKeyIndex, over the keys with L in their names. These are read
// and written without resolution scaling.
static int HorzAdjustLKeyIndex(int type, int s) {
    s = Clamp(s, 0, 2);
    switch (type) {
        case 2:
            return K_print_horz_adjust_L_1Mode_Speed2 + s;
        case 3:
            return K_print_horz_adjust_L_1Mode_Speed3 + s;
        case 4:
            return K_print_horz_adjust_L_4PMode_Speed1;
        default:
            return K_print_horz_adjust_L_1Mode_Speed1 + s;
    }
}

int CPrintParam::GetCurrentHorzAdjustL(int type) const {
    return values_[HorzAdjustLKeyIndex(type, values_[K_Speed_setting])];
}
void CPrintParam::SetCurrentHorzAdjustL(int type, int v) {
    values_[HorzAdjustLKeyIndex(type, values_[K_Speed_setting])] = v;
}

// --- the rest

int CPrintParam::IsClearPassTouchOldMode() const {
    return values_[K_IsUseNewPrintModePrint] == 0 ? values_[K_is_clear_pass_touch] : 0;
}
int CPrintParam::IsClearPassTouchNewMode() const {
    return values_[K_IsUseNewPrintModePrint] != 0 ? values_[K_is_clear_pass_touch] : 0;
}

// Not const, because a stored 0 is replaced by 1 in the object as well. A save after this call
// writes 1, while one before it still writes 0.
int CPrintParam::Get_FlashGushlines() {
    if (values_[K_FlashGushlines] == 0) values_[K_FlashGushlines] = 1;
    return values_[K_FlashGushlines];
}

// The four address keys are consecutive, with i = 0 the first number of the address. An i outside
// 0 to 3 gives 0.
int CPrintParam::GetServerIpByte(int i) const {
    return i >= 0 && i < 4 ? values_[K_dornvick_ip_address_1 + i] : 0;
}
void CPrintParam::SetServerIpByte(int i, int v) {
    // An i outside 0 to 3 is ignored; v is stored as given, with no check that it fits a byte.
    if (i >= 0 && i < 4) values_[K_dornvick_ip_address_1 + i] = v;
}

}  // namespace nexlio
