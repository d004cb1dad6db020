#include "nexlio/api/print_job.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "nexlio/api/channel_layout.h"
#include "nexlio/api/ink_thinning.h"
#include "nexlio/api/library.h"
#include "nexlio/api/print_dpi.h"
#include "nexlio/api/refusal.h"
#include "nexlio/param/print_param.h"
#include "nexlio/passdata/head_types.h"
#include "nexlio/passdata/pack_settings.h"
#include "nexlio/passdata/pass_job_check.h"
#include "nexlio/passdata/pass_row_pack.h"
#include "nexlio/passdata/trans_column.h"

namespace nexlio {

namespace {

// Notes `why` for the export's report; returns 0 for the refusal.
int Refused(const std::string& why) {
    NoteRefusal(why);
    return 0;
}

// A refused line: no report when the host's own cancel ended the job.
int RefusedLine(const JobGlobals& g, const std::string& why) {
    if (g.hostCancelled.load()) {
        NoteExpectedRefusal("the host cancelled the job");
        return 0;
    }
    return Refused(why);
}

std::string Num(int64_t value) {
    return std::to_string(value);
}

// What the job controller said of the job it refused.
std::string ControllerReason(CPicPrint& pic) {
    switch (pic.LastBeginRefusal()) {
        case BeginRefusal::None:
            return "";
        case BeginRefusal::NoBuffers:
            return ": its transfer buffers could not be allocated";
        case BeginRefusal::JobRunning:
            return ": a job is open already";
        case BeginRefusal::BadJob:
            return ": the width, pass count or divisor is out of range";
        case BeginRefusal::MachineLength:
            return ": the picture does not fit the carriage travel";
        case BeginRefusal::MediaWidth:
            return ": the picture is too wide for the media (it would end past the media's right edge)";
        case BeginRefusal::PassBuilder:
            return std::string(": the pass builder refused it (") +
                   PassJobRefusalText(pic.SendData().LastRefusal()) + ")";
        case BeginRefusal::LineStore:
            return ": no memory for the line store";
        case BeginRefusal::PassSetup:
            if (pic.Engine() && !pic.Engine()->StartRefusal().empty())
                return ": " + pic.Engine()->StartRefusal();
            return ": no usable nozzle rows, or the print-pass engine did not start";
        case BeginRefusal::TransferJob:
            return ": the transfer stream refused it";
        case BeginRefusal::CarriageStuck:
            return ": the carriage did not leave its status flag";
        case BeginRefusal::StepCountUnsettled:
            return ": the carriage step count never settled";
    }
    return "";
}

// Output row r is plane 7 - r of the pass.
int RowsOfPlanes(int planes) {
    int rows = 0;
    for (int p = 0; p < 8; ++p)
        if (planes & (1 << p)) rows |= 1 << (7 - p);
    return rows;
}

// "0, 1, 2 and 3", or "none".
std::string RowList(int rows) {
    std::string text;
    int left = std::popcount(static_cast<unsigned>(rows & 0xFF));
    for (int r = 0; r < 8; ++r) {
        if (!(rows & (1 << r))) continue;
        text += std::to_string(r);
        --left;
        text += left > 1 ? ", " : left == 1 ? " and " : "";
    }
    return text.empty() ? "none" : text;
}

// "1, 3 or 15".
std::string OrList(const std::vector<int>& values) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += i + 1 == values.size() ? " or " : ", ";
        text += std::to_string(values[i]);
    }
    return text;
}

// What the packer of `headType` sends columns for: "group_heads_open 15 at 1 or 2 bits per pixel";
// empty when it sends none.
std::string ServedPacking(int headType, const PackSettings& packing) {
    std::vector<int> masksByBits[2];
    for (int bits : {1, 2}) {
        if (bits == 2 && !TransferHalvesDataColumns(headType, 2)) continue;
        for (int mask = 1; mask < 16; ++mask) {
            if (CheckPackerServes(headType, mask, bits, packing) == PackRefusal::None)
                masksByBits[bits - 1].push_back(mask);
        }
    }
    auto one = [](const std::vector<int>& masks, const char* bits) {
        return "group_heads_open " + OrList(masks) + " at " + bits;
    };
    if (masksByBits[0] == masksByBits[1])
        return masksByBits[0].empty() ? "" : one(masksByBits[0], "1 or 2 bits per pixel");
    std::string text;
    if (!masksByBits[0].empty()) text = one(masksByBits[0], "1 bit per pixel");
    if (!masksByBits[1].empty())
        text += (text.empty() ? "" : ", or ") + one(masksByBits[1], "2 bits per pixel");
    return text;
}

// Why the head type's packer sends no columns of a job with `groups` open at `bits` per pixel; empty when
// it sends them.
std::string HeadNotServedReason(int headType, int groups, int bits, int headPosition,
                                const PackSettings& packing) {
    if (!FindHeadType(headType))
        return ": Printer_type " + Num(headType) + " names no head (no nozzle rows, pass builder or packer)";
    // The other heads of the half walk leave the unsent rows empty; type 24's second pair and the first
    // group of every later head take lines on them.
    if (headType == 24 && UnsentHeadStartRows(headType, headPosition) > 0) {
        return ": head type 24 with PrintHeaderPosition " + Num(headPosition) + " is not sent nozzle rows 0 to " +
               Num(UnsentHeadStartRows(headType, headPosition) - 1) +
               " of its heads, and three of its four heads print lines on them";
    }
    // The transfer stream reads two bits a nozzle on the heads that print drop sizes only; on the others
    // each bit of a two-bit line would go out as a pixel of its own, the picture twice as wide.
    if (bits == 2 && !TransferHalvesDataColumns(headType, 2)) {
        return ": head type " + Num(headType) +
               " prints one bit a nozzle, and the job has 2 bits per pixel (SetColorBits 1 prints on it)";
    }
    if (CheckPackerServes(headType, groups, bits, packing) == PackRefusal::None) return "";
    const std::string served = ServedPacking(headType, packing);
    if (served.empty()) return ": head type " + Num(headType) + " has no packer: every column would be blank";
    return ": head type " + Num(headType) + " packs " + served + " only, and the job has group_heads_open " +
           Num(groups) + " at " + Num(bits) + (bits == 1 ? " bit" : " bits") + " per pixel";
}

// "output row 0", "output rows 0 and 1".
std::string OutputRows(int rows) {
    return (std::popcount(static_cast<unsigned>(rows & 0xFF)) == 1 ? "output row " : "output rows ") + RowList(rows);
}

const char* DescribeBeginRefusal(BeginPrintRefusal why) {
    switch (why) {
        case BeginPrintRefusal::None:
            return "";
        case BeginPrintRefusal::JobOpen:
            return "a job is printing already";
        case BeginPrintRefusal::NoPageWidth:
            return "no page width was set (SetPageSize)";
        case BeginPrintRefusal::NoChannels:
            return "the channel-enable mask color_select_kcmylclm keeps none of the job's colour channels";
        case BeginPrintRefusal::HeadNotServed:
            return "the heads cannot be sent this job's columns";
        case BeginPrintRefusal::RowsNotSent:
            return "the heads would not get all of the job's ink";
        case BeginPrintRefusal::PassCount:
            return "pass_num is not above 0";
        case BeginPrintRefusal::ColorBits:
            return "no line split for these bits per pixel and this horizontal resolution";
        case BeginPrintRefusal::NoMemory:
            return "no memory for the job's line buffer";
        case BeginPrintRefusal::MediaEdges:
            return "the media edges could not be measured";
        case BeginPrintRefusal::JobController:
            return "the job controller refused the job";
    }
    return "the job did not start";
}

}  // namespace

PrintJob::PrintJob(Library& library) : library_(library) {}

PrintJob::~PrintJob() = default;

// ---------------------------------------------------------------- set-up

int PrintJob::SetEpsonVsdMode(int mode) {
    CPrintParam param;
    // Head type 25 prints with the middle drop size only.
    library_.globals().vsdMode = param.GetParamByIndex(K_Printer_type) == 25 ? 2 : mode;
    return 1;
}

int PrintJob::SetPrintColor(int colours) {
    if (colours == 0) colours = 4;
    library_.globals().colorCount = colours;
    if (colours < 1 || colours > 8) return RefuseSetUp("colour count " + Num(colours) + " is outside 1 to 8");
    return 1;
}

int PrintJob::SetColorBits(int bits) {
    if (bits == 0) bits = 1;
    // The line split and the pass builders know one and two bits per pixel only.
    if (bits != 1 && bits != 2)
        return RefuseSetUp("bits per pixel " + Num(bits) + ": only 1 and 2 are printed");
    library_.globals().colorBits = bits;
    if (!library_.picPrint().SetColorBits(bits))
        return RefuseSetUp("the job controller refused the colour bits");
    return 1;
}

int PrintJob::SetPrintDpi(int xDpi, int yDpi) {
    JobGlobals& g = library_.globals();
    CPicPrint& pic = library_.picPrint();
    CPrintParam param;
    const DpiPlan plan = PlanPrintDpi(param.GetParamByIndex(K_Printer_type), xDpi, yDpi, g.vsdMode.load(),
                                      param.GetParamByIndex(K_printer_print_mode_360), pic.BoardPassMode());
    // A resolution that cannot print is refused before anything changes: a vertical resolution below the
    // dpi base would give a divisor of 0, which the job takes as 1, printing at the base instead.
    const std::string asked = Num(xDpi) + " x " + Num(yDpi) + " dpi: ";
    switch (plan.refusal) {
        case DpiRefusal::None:
            break;
        case DpiRefusal::NotPositive:
            return RefuseSetUp(asked + "both resolutions must be above 0");
        case DpiRefusal::BelowDpiBase:
            return RefuseSetUp(asked + "the vertical resolution is below the head type's dpi base of " +
                               Num(plan.dpiBase));
        case DpiRefusal::NoColumnPitch:
            return RefuseSetUp(asked + "the carriage places columns at xDpi / 180 of 1, 2, 4, 8 or 16 only");
        case DpiRefusal::NoPlaneSplit:
            return RefuseSetUp(asked + "no line split for the " + Num(plan.planeFactor) +
                               " carriage positions of this head type at this horizontal resolution (1, 2, "
                               "4 or 8)");
    }
    for (auto& spot : g.spotColor) spot = 0;
    g.planeFactor = plan.planeFactor;
    g.dpiBase = plan.dpiBase;
    g.dpiDivisor = plan.dpiDivisor;
    pic.SetDpiDivisor(plan.dpiDivisor);
    if (plan.printMode) pic.SetBoardPrintMode(*plan.printMode);
    if (plan.passMode) pic.SetBoardPassMode(plan.passMode->first, plan.passMode->second);
    g.resolutionCode = plan.resolutionCode;
    g.xDpi = xDpi;
    g.yDpi = yDpi;
    if (!pic.SetupResolution(xDpi, yDpi))
        return RefuseSetUp(asked + "the job controller refused the resolution");
    return 1;
}

int PrintJob::SetPageSize(int width, int lines) {
    // A page 0 pixels wide has nothing to print, and the begin would refuse it with no word of why. A line
    // count of 0 is a page length not known yet: it only sizes the calibration run.
    if (width <= 0) return RefuseSetUp("page width " + Num(width) + " is not above 0");
    if (width > kMaxPageWidth)
        return RefuseSetUp("page width " + Num(width) + " is above the widest page of " + Num(kMaxPageWidth));
    if (lines < 0) return RefuseSetUp("page line count " + Num(lines) + " is negative");
    uint8_t switches = 0;
    if (!library_.picPrint().ReadBoardSwitches(switches))
        return RefuseSetUp("the board's switches could not be read");
    JobGlobals& g = library_.globals();
    g.pageLines = lines;
    g.paddedWidth = (width + 127) / 128 * 128;
    return 1;
}

int PrintJob::SetSpotColorSetting(int channel, int setting) {
    if (channel < 0 || channel > 3) return RefuseSetUp("no spot-colour channel " + Num(channel + 1));
    JobGlobals& g = library_.globals();
    g.spotColor[channel] = setting & 3;
    if (channel == 3) {
        auto any = [&g](int mode) {
            return std::any_of(g.spotColor.begin(), g.spotColor.end(),
                               [mode](const auto& s) { return s == mode; });
        };
        CPrintParam param;
        param.SetParamByIndex(K_8color_printer_uv_mode, any(1) ? 1 : any(2) ? 2 : 0);
        param.SaveConfig();
    }
    return 1;
}

int PrintJob::SetEpsonPrintMode(int mode) {
    library_.picPrint().SetBoardPrintMode(mode);
    return 1;
}

int PrintJob::SetPrint4PassMode(int mode, int value) {
    library_.picPrint().SetBoardPassMode(mode, value);
    return 1;
}

int PrintJob::SetShuangAdjustPrint(int on) {
    library_.picPrint().SetShuangAdjustPrint(on);
    return 1;
}

int PrintJob::SetJobStartValues(int resume, int passCount) {
    library_.picPrint().SetJobStartValues(resume, passCount);
    return 1;
}

int PrintJob::SetDpiDivisor(int divisor) {
    library_.globals().dpiDivisor = divisor;
    library_.picPrint().SetDpiDivisor(divisor);
    return 1;
}

// ---------------------------------------------------------------- begin

int PrintJob::Refuse(BeginPrintRefusal why, const std::string& detail) {
    lastRefusal_ = why;
    DropJobResolution();
    NoteRefusal(std::string(DescribeBeginRefusal(why)) + detail);
    return 0;
}

int PrintJob::RefuseSetUp(const std::string& why) {
    DropJobResolution();
    return Refused(why);
}

void PrintJob::DropJobResolution() {
    CPicPrint& pic = library_.picPrint();
    if (library_.globals().jobPrinting.load() || pic.TestJobFlag(JobOpen | JobEnding | JobPlotter)) return;
    pic.SetResolutionType(0);
}

int PrintJob::BeginPrint(const BeginPrintArgs& args) {
    JobGlobals& g = library_.globals();
    CPicPrint& pic = library_.picPrint();
    lastRefusal_ = BeginPrintRefusal::None;
    // A second begin would take the running job's printing bit and record value with it when refused.
    if (g.jobPrinting.load()) return Refuse(BeginPrintRefusal::JobOpen);
    lossUnreported_ = false;
    inkLost_ = false;
    g.hostCancelled = 0;

    CPrintParam param;
    g.sentLineCount = 0;
    g.singleColorUseTotal = param.GetParamByIndex(K_single_color_use_total_printhead);

    // A mask that keeps none of the job's channels would print blank passes while every line succeeds.
    const int enableMask = ChannelEnableMask(param.GetParamByIndex(K_color_select_kcmylclm));
    const int colors = g.colorCount.load();
    if ((enableMask & JobChannelBits(colors)) == 0) {
        return Refuse(BeginPrintRefusal::NoChannels,
                      " (mask " + Num(enableMask) + ", " + Num(colors) + " colour channels)");
    }

    // A head type without a packer for the job's groups and pixel depth would print every pass blank while
    // every line succeeds.
    const int headType = param.GetParamByIndex(K_Printer_type);
    const int groups = param.GetParamByIndex(K_group_heads_open) & 15;
    PackSettings packing = CurrentPackSettings();
    packing.shift = std::max(0, param.GetParamByIndex(K_ink_mode_select) - 25);
    packing.blankColumns = 0;
    const std::string unserved = HeadNotServedReason(headType, groups, g.colorBits.load(),
                                                     param.GetParamByIndex(K_PrintHeaderPosition), packing);
    if (!unserved.empty()) return Refuse(BeginPrintRefusal::HeadNotServed, unserved);

    // The packers send only some planes of a pass (a plane is output row 7 - plane); ink of a row in the
    // others would be lost while every line succeeds. A host-stream job names its rows now; a line of the
    // plain export is refused when it brings ink to such a row.
    const uint8_t sentPlanes = PackedPlanes(headType, groups, g.colorBits.load(), packing);
    const int sentRows = RowsOfPlanes(sentPlanes);
    const std::string heads = "head type " + Num(headType) + " with group_heads_open " + Num(groups);
    const int filledRows = args.outputRows & 0xFF;
    if (args.outputRows >= 0 && (filledRows & ~sentRows) != 0) {
        return Refuse(BeginPrintRefusal::RowsNotSent, ": " + heads + " sends " + OutputRows(sentRows) +
                                                          " only, so the job's " +
                                                          OutputRows(filledRows & ~sentRows) + " would not print");
    }

    // Everything that can refuse the job without the board is checked before the job leaves a trace.
    // Channels 0 to 5 take pct6 down to pct1; channels 6 and 7 print whole.
    std::array<int, 8> percent{};
    for (int k = 0; k < 8; ++k) percent[k] = k < 6 ? args.percent[5 - k] : 100;
    PassJobSettings thinning;
    if (!ComputeInkThinning(percent, param.GetParamByIndex(K_pass_num), &thinning)) {
        return Refuse(BeginPrintRefusal::PassCount);
    }
    const int64_t width = (int64_t{g.paddedWidth.load()} + 127) / 128 * 128;
    if (width <= 0 || width > kMaxPageWidth) return Refuse(BeginPrintRefusal::NoPageWidth);
    PlaneSplitTables split;
    if (!split.Build(g.planeFactor.load(), g.colorBits.load())) return Refuse(BeginPrintRefusal::ColorBits);
    const int64_t rowBytes = width / 8;
    std::unique_ptr<uint8_t[]> rowBuffer(new (std::nothrow) uint8_t[static_cast<size_t>(rowBytes)]);
    if (!rowBuffer) return Refuse(BeginPrintRefusal::NoMemory);
    for (int i = 0; i < 6; ++i) g.channelPercent[i] = args.percent[i];

    library_.SetPanelFlags(FlagPrinting);

    int edgeMode = 0;
    int left = 0;
    int right = 0;
    if (param.GetParamByIndex(K_AutoAdjustPaperDown) != 0) {
        edgeMode = 1;
        if (param.GetParamByIndex(K_test_paper_finish_flag) != 0) {
            left = param.GetParamByIndex(K_test_paper_begin_pos);
            right = param.GetParamByIndex(K_test_paper_end_pos);
        } else {
            if (!library_.GetAdjustPaperDown(&left, &right)) {
                library_.ClearPanelFlags(FlagPrinting);
                return Refuse(BeginPrintRefusal::MediaEdges);
            }
            // The measurement saved its edges; the record saved below must not take them back.
            param.LoadConfig();
        }
    }
    g.mediaEdgeMode = edgeMode;
    g.mediaEdgeLeft = left;
    g.mediaEdgeRight = right;

    const int keptFreq = param.GetParamByIndex(K_ConfigFreqNum);
    const int machineFactory = param.GetParamByIndex(K_MachineFactorySetting);
    g.machineFactorySetting = machineFactory;
    SetPackShift(std::max(0, param.GetParamByIndex(K_ink_mode_select) - 25));
    // A mask of 0 means every channel: the packers pack them all. Their blank-column mode would send a
    // type-23 job's passes blank while every call reports success, so no job asks for it.
    SetPackBlankColumns(0);
    g.channelEnableMask = enableMask;
    param.SetParamByIndex(K_ConfigFreqNum, g.resolutionCode.load());
    param.SaveConfig();

    // Colour-block sizes from mm to dots of the horizontal resolution.
    const double dotsPerMm = g.xDpi.load() / 25.4;
    g.colorBlockMode = param.GetParamByIndex(K_paint_color_block);
    g.colorBlockWidth = static_cast<int>(param.Get_paint_color_block_width() * dotsPerMm);
    g.colorBlockDistance = static_cast<int>(param.Get_color_block_picture_distance() * dotsPerMm);
    g.whiteLines[0] = param.GetParamByIndex(K_pingban_print_white_1_2_lines_data);
    g.whiteLines[1] = param.GetParamByIndex(K_pingban_print_white_3_4_lines_data);
    g.whiteLines[2] = param.GetParamByIndex(K_pingban_print_white_5_6_lines_data);
    g.whiteLines[3] = param.GetParamByIndex(K_pingban_print_white_7_8_lines_data);
    g.colorMode8 = param.GetParamByIndex(K_8color_printer_color_mode);

    pic.SendData().jobSettings = thinning;
    {
        std::lock_guard lock(intakeLock_);
        split_ = std::move(split);
        rowBuffer_ = std::move(rowBuffer);
        rowBytes_ = rowBytes;
        jobWidth_ = static_cast<int>(width);
        sentPlanes_ = sentPlanes;
        unsentRowsOf_ = heads;
        machineFactory_ = machineFactory;
        keptConfigFreq_ = keptFreq;
        slot_ = nullptr;
    }

    // The job's scale, also where a refused set-up call since its resolution dropped it (a running
    // cutter job keeps its own: the controller refuses this job then).
    if (!pic.TestJobFlag(JobOpen | JobEnding | JobPlotter)) pic.SetResolutionType(g.resolutionCode.load());
    PicLineSlot* slot =
        pic.BeginPrintJob(static_cast<int>(width), param, args.filePrint, args.vertTest, edgeMode, left,
                          right, args.setupArg, args.mirror, args.keepRightBlank);
    if (!slot) {
        // The job never started: "config.ini" gets its resolution value back.
        CPrintParam now;
        {
            std::lock_guard lock(intakeLock_);
            if (keptConfigFreq_) now.SetParamByIndex(K_ConfigFreqNum, *keptConfigFreq_);
            keptConfigFreq_.reset();
        }
        now.SaveConfig();
        FreeJobBuffers();
        library_.ClearPanelFlags(FlagPrinting);
        return Refuse(BeginPrintRefusal::JobController, ControllerReason(pic));
    }
    {
        std::lock_guard lock(intakeLock_);
        slot_ = slot;
    }
    g.jobPrinting = 1;
    g.printJobBegun = 1;
    return 1;
}

// ---------------------------------------------------------------- lines

PicLineSlot* PrintJob::CurrentSlot() {
    std::lock_guard lock(intakeLock_);
    return slot_;
}

int PrintJob::SendALine(const uint8_t* line, int lineBytes) {
    JobGlobals& g = library_.globals();
    CPicPrint& pic = library_.picPrint();
    std::unique_lock lock(intakeLock_);
    // No job, or one that failed or was cancelled: there is no slot to write through.
    if (!slot_ || !g.jobPrinting.load() || !rowBuffer_) return RefusedLine(g, "no job takes lines");
    if (!line || lineBytes < 0) return Refused("no line, or a negative line length");
    g.sentLineCount.fetch_add(1);

    const int64_t channelBytes = lineBytes / 8;
    // The line store's planes hold W pixels; bytes of a row beyond them are off the page.
    const int64_t copyBytes = std::min(channelBytes, rowBytes_);
    const int64_t rowWidth = std::max(rowBytes_, channelBytes);  // R of the line, in bytes
    auto channelRow = [&](int i) { return line + (7 - i) * channelBytes; };

    int64_t used[8] = {};
    int highest = -1;
    if (machineFactory_ == 4) {
        for (int i = 0; i < 8; ++i) {
            used[i] = TrimTrailingZeros(channelRow(i), copyBytes);
            if (used[i] > 0) highest = i;
        }
    }

    // Ink for a row that no head gets would be lost while the job reports success.
    int unsent = 0;
    for (int i = 0; i <= highest; ++i)
        if (used[i] > 0 && !(sentPlanes_ & (1u << i))) unsent |= 1 << (7 - i);
    if (unsent != 0) {
        inkLost_ = true;
        slot_ = nullptr;
        return Refused("the line has ink for " + OutputRows(unsent) + ", which " + unsentRowsOf_ +
                       " never prints (it sends " + OutputRows(RowsOfPlanes(sentPlanes_)) + " only)");
    }

    PicLineSlot* next = nullptr;
    if (highest < 0) {
        lock.unlock();
        next = pic.SendBlankLines(1);
    } else {
        PicLineSlot& slot = *slot_;
        const int64_t width = jobWidth_;
        int64_t rightBlank = width;
        slot.planeCount = highest + 1;
        slot.leftBlank = 0;
        for (int i = 0; i < 8; ++i) {
            if (i <= highest) {
                slot.planeLength[i] = static_cast<int32_t>(std::min(8 * used[i], width));
                rightBlank = std::min(rightBlank, std::min(8 * rowWidth - 8 * used[i], width));
            } else {
                slot.planeLength[i] = 0;
            }
            uint8_t* plane = slot.plane[i];
            if (!plane) continue;
            if (used[i] == 0) {
                std::memset(plane, 0, static_cast<size_t>(rowBytes_));
                continue;
            }
            uint8_t* row = rowBuffer_.get();
            std::memcpy(row, channelRow(i), static_cast<size_t>(copyBytes));
            std::memset(row + copyBytes, 0, static_cast<size_t>(rowBytes_ - copyBytes));
            split_.Split(row, rowBytes_, plane);
        }
        slot.rightBlank = static_cast<int32_t>(rightBlank);
        lock.unlock();
        next = pic.SendLine();
    }
    lock.lock();
    slot_ = next;
    if (!next) return RefusedLine(g, "the job failed or was cancelled");
    return 1;
}

// ---------------------------------------------------------------- end

void PrintJob::FreeJobBuffers() {
    std::lock_guard lock(intakeLock_);
    slot_ = nullptr;
    split_.Free();
    rowBuffer_.reset();
    rowBytes_ = 0;
}

void PrintJob::RestoreConfigFreq(CPrintParam& param) {
    std::lock_guard lock(intakeLock_);
    if (keptConfigFreq_) param.SetParamByIndex(K_ConfigFreqNum, *keptConfigFreq_);
    keptConfigFreq_.reset();
}

void PrintJob::UpdateRecordAfterJob() {
    CPrintParam param;
    RestoreConfigFreq(param);
    param.Set_distance_carriage_paper(param.GetParamByIndex(K_base_point_distance) / 180.0 * 25.4);
    param.SaveConfig();

    // The positions the idle text shows.
    PanelMenuState& panel = library_.panel();
    const double minDistance = param.GetParamByIndex(K_PrintPosToColorBlockMinDistance);
    const double blockDistance = param.Get_color_block_picture_distance() * 180 / 25.4;
    panel.panelPosH = static_cast<int>((std::max(blockDistance, minDistance) - minDistance) * 25.4 / 180);
    panel.panelPosV = static_cast<int>(param.GetParamByIndex(K_vert_begin_length) / 180.0 * 25.4);
    panel.mediaLeftEdge = param.GetParamByIndex(K_test_paper_begin_pos);
}

int PrintJob::EndPrint(int cancel, int noFlush) {
    JobGlobals& g = library_.globals();
    CPicPrint& pic = library_.picPrint();
    platform::LockGuard jobLock(pic.JobLock());
    if (g.jobPrinting.load()) {
        if (!noFlush) pic.EndPrintJob();
        const int stopped = pic.StopPrintJob(cancel, noFlush);
        if (stopped == 1) {
            pic.SetEncoderCorrection(0);
            int32_t count = 0;
            pic.GetVertCount2(count);
        }
        // A job that lost passes never reports success.
        const int result = stopped == 1 && !pic.LastJobLostWork() && !inkLost_.load() ? 1 : 0;
        if (inkLost_.load()) NoteRefusal("a line of the job had ink for output rows that its heads never print");
        MarkLostBoard();
        lossUnreported_ = false;
        // Even when the controller would not end the job (it had none open, or it is ending it already),
        // the library's job is over: a printing bit left set would refuse every later job.
        g.jobPrinting = 0;
        DropJobResolution();
        UpdateRecordAfterJob();
        pic.SetEncoderCorrection(0);
        FreeJobBuffers();
        library_.ClearPanelFlags(FlagPrinting);
        return result;
    }
    UpdateRecordAfterJob();
    int32_t count = 0;
    pic.GetMulseCount(count);
    pic.GetStepsCount(count);
    pic.SetResolutionType(0);
    library_.ClearPanelFlags(FlagPrinting);
    FreeJobBuffers();
    return lossUnreported_.exchange(false) ? 0 : 1;
}

void PrintJob::MarkLostBoard() {
    if (!library_.picPrint().BoardLost()) return;
    // The printer is not connected until the connection finds it again.
    library_.globals().deviceConnected = 0;
    library_.SetPanelFlags(FlagNotConnected);
}

}  // namespace nexlio
