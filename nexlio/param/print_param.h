// CPrintParam: the printer parameter record. One signed 32-bit value per key of "config.ini", loaded
// whole when the record is built and saved whole. Nexlio builds the device variant, Ulvora the page
// variant (other defaults for 32 keys, other scaling of head distances and horizontal adjustments).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nexlio/param/config_file.h"
#include "nexlio/param/param_keys.h"

namespace nexlio {

// Key indices, in the file's order.
enum ParamKey : int {
#define NEXLIO_PARAM_ENUM(index, name, value) K_##name = index,
    NEXLIO_PARAM_SINGLE_KEYS(NEXLIO_PARAM_ENUM)
#undef NEXLIO_PARAM_ENUM
        K_HeadGapFirst = 29,  // distance_color_<c>_<g>_<g+1>
    K_HeadGapRFirst = 53,     // distance_color_<c>_<g>_<g+1>_R
    K_PrintVertAdjustFirst = 121,
    K_KezijiVertAdjustFirst = 320,
    K_KeyCount = 389,
};

enum class ParamVariant { Device, Page };

class CPrintParam {
  public:
    static constexpr int kKeyCount = K_KeyCount;
    static constexpr int kVertRows = 6;
    static constexpr int kVertColumns = 64;

    // Applies the defaults, then loads "config.ini"; reports nothing.
    CPrintParam();
    explicit CPrintParam(int ignored);
    explicit CPrintParam(ParamVariant variant);

    ParamVariant variant() const { return variant_; }

    // 1 when the file was read, 0 otherwise (the defaults stay).
    int LoadConfig();
    LoadResult lastLoad() const { return lastLoad_; }
    void LoadConfigDefaults();
    // Parses one line of "config.ini"; sets at most one key.
    void ParseConfigLine(const char* text, size_t length);
    // Writes every key, then refreshes the backup. 0 when a write failed (both files then keep what they
    // held) or when this record's load failed on an existing file: saving its defaults would wipe the
    // user's settings.
    int SaveConfig();

    void SetParamByIndex(int index, int32_t value);
    // The value of key `index`; an index outside the table returns the index itself.
    int32_t GetParamByIndex(int index) const;

    // The file text that SaveConfig writes.
    std::string FormatConfig() const;

    // Key names and defaults.
    static std::string_view KeyName(int index);
    static int FindKey(std::string_view name);
    static int32_t DefaultValue(int index, ParamVariant variant = ParamVariant::Device);

    // --- plain accessors
#define NEXLIO_PARAM_GETTER(name)         \
    int Get_##name() const {              \
        return GetParamByIndex(K_##name); \
    }
    NEXLIO_PARAM_GETTERS(NEXLIO_PARAM_GETTER)
#undef NEXLIO_PARAM_GETTER
#define NEXLIO_PARAM_SETTER(name)         \
    void Set_##name(int value) {          \
        SetParamByIndex(K_##name, value); \
    }
    NEXLIO_PARAM_SETTERS(NEXLIO_PARAM_SETTER)
#undef NEXLIO_PARAM_SETTER
    // Also switches the pass-touch clearing of the old print mode.
    void Set_print_eclosion_type(int value);

    // --- fixed-point keys (value x 10000)
    float Get_VertMotorOneStepLength() const;
    void Set_VertMotorOneStepLength(float value);
    float Get_step_to_mulse() const;
    void Set_step_to_mulse(float value);
    float Get_Adjust_Vert_Motor_Move_Device_Dpi() const;
    void Set_Adjust_Vert_Motor_Move_Device_Dpi(float value);
    double Get_distance_carriage_paper() const;
    void Set_distance_carriage_paper(double value);
    double Get_paint_color_block_width() const;
    double Get_color_block_picture_distance() const;  // read signed; below 0 reads 0
    void Set_color_block_picture_distance(double value);
    double Get_finish_Print_Vert_distance() const;
    double Get_vert_once_move() const;
    void Set_vert_once_move(double value);
    double Get_keziji_x_step_to_mulse() const;
    void Set_keziji_x_step_to_mulse(double value);
    double Get_keziji_y_step_to_mulse() const;
    double Get_keziji_horz_origin_pos() const;
    double Get_keziji_vert_origin_pos() const;

    // --- head distances
    static constexpr int HeadGapKeyIndex(int c, int g) {
        return K_HeadGapFirst + 3 * c + g;
    }
    static constexpr int HeadGapKeyIndexR(int c, int g) {
        return K_HeadGapRFirst + 3 * c + g;
    }
    // What head gaps and colour distances are multiplied by when read and divided by, truncated, when
    // stored: for the page variant 2, 4 or 8 by ConfigFreqNum 1, 2 or 4; for the device variant 2 in the
    // 360 print mode; else 1.
    int HeadDistanceFactor() const;
    int GetHeadGap(int c, int g) const;
    int GetHeadGapR(int c, int g) const;
    void SetHeadGap(int c, int g, int value);
    void SetHeadGapR(int c, int g, int value);
    int GetColorDistance(int t) const;
    int GetColorDistanceR(int t) const;
    int GetColorExtra(int t) const;
    int GetColorExtraR(int t) const;
    void SetColorDistance(int t, int value);
    void SetColorDistanceR(int t, int value);
    void SetColorExtra(int t, int value);
    void SetColorExtraR(int t, int value);

    // --- speeds
    int GetMotorSpeed(int i) const;
    int GetVertMotorSpeed() const;
    int GetFanSpeed() const;

    // --- vertical adjustment tables: row d (datum 0..5), pass count p (1..64)
    int GetVertAdjust(int d, int p) const;
    void SetVertAdjust(int d, int p, int value);
    int GetCurrentVertAdjust() const;
    int GetCurrentKezijiVertAdjust() const;

    // --- horizontal adjustments
    int GetHorzAdjust(int type, int i) const;
    void SetHorzAdjust(int type, int i, int value);
    int GetHorzAdjustRaw(int type, int i) const;
    void SetHorzAdjustRaw(int type, int i, int value);
    int GetCurrentHorzAdjust(int type) const;
    void SetCurrentHorzAdjust(int type, int value);
    int GetCurrentHorzAdjustL(int type) const;
    void SetCurrentHorzAdjustL(int type, int value);

    // --- derived switches and the rest
    int IsClearPassTouchOldMode() const;
    int IsClearPassTouchNewMode() const;
    int Get_FlashGushlines();
    int GetServerIpByte(int i) const;
    void SetServerIpByte(int i, int value);
    int32_t GetTrailingField() const {
        return trailing_;
    }

  private:
    int32_t* Slot(int index);
    const int32_t* Slot(int index) const;
    int ScaleHeadDistance(int64_t value) const;
    int UnscaleHeadDistance(int value) const;
    int ColorKeyIndex(int t, bool reverse, bool extra) const;
    int HorzAdjustKeyIndex(int type, int i) const;
    int64_t ScaleByResolution(int32_t value) const;

    ParamVariant variant_;
    LoadResult lastLoad_ = LoadResult::NoFile;
    // Keys outside the vertical-adjustment families, by key index.
    int32_t values_[kKeyCount];
    // Row d, column p - 1; only ten columns of each row are keys.
    int32_t printVert_[kVertRows][kVertColumns];
    int32_t kezijiVert_[kVertRows][kVertColumns];
    int32_t trailing_ = 0;
};

// The number of open head groups for a group mask when the open groups are adjacent, else 0.
int CountOpenHeadGroups(int mask);

}  // namespace nexlio
