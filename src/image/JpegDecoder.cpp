#include "image/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "image/ImageLimits.h"

namespace {

// The error manager and all the decode's state that outlives a longjmp:
// kept outside the frame that calls setjmp.
struct JpegState {
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump;
    const ImageLimits* limits = nullptr;
    std::size_t fileSize = 0;
    DecodedImage* image = nullptr;
    std::vector<unsigned char> row;  // one CMYK row
    ImageResult result;
    std::uint64_t blocksWalked = 0;
    std::uint64_t maxBlocksWalked = UINT64_MAX;  // set once the frame is known
    int lastScan = 0;
    JDIMENSION lastRow = 0;
    enum class Stop { No, Scans, Passes } stopped = Stop::No;
    char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void fail(j_common_ptr info)
{
    JpegState& state = *static_cast<JpegState*>(info->client_data);
    (*info->err->format_message)(info, state.message);
    std::longjmp(state.jump, 1);
}

void ignoreMessage(j_common_ptr, int) {}

// Called by libjpeg as it takes in rows of blocks and puts out rows of
// pixels: a scan beyond the limit ends the decode before it is walked, and
// so do scans that together walk more blocks than the picture allows (each
// row of blocks taken in counts once).
void watchScans(j_common_ptr info)
{
    JpegState& state = *static_cast<JpegState*>(info->client_data);
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > state.limits->maxJpegScans) {
        state.stopped = JpegState::Stop::Scans;
        std::longjmp(state.jump, 1);
    }
    if (decompress->input_scan_number == state.lastScan && decompress->input_iMCU_row == state.lastRow) return;
    state.lastScan = decompress->input_scan_number;
    state.lastRow = decompress->input_iMCU_row;
    // A row of a scan's MCUs holds v_samp_factor rows of each component's
    // blocks.
    for (int i = 0; i < decompress->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        const jpeg_component_info* component = decompress->cur_comp_info[i];
        if (component) state.blocksWalked += std::uint64_t(component->width_in_blocks) * component->v_samp_factor;
    }
    if (state.blocksWalked > state.maxBlocksWalked) {
        state.stopped = JpegState::Stop::Passes;
        std::longjmp(state.jump, 1);
    }
}

// The blocks of the picture, all components.
std::uint64_t blockCount(const jpeg_decompress_struct& info)
{
    std::uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        const std::uint64_t rows = (component.height_in_blocks + component.v_samp_factor - 1) /
                                   component.v_samp_factor * component.v_samp_factor;
        blocks += std::uint64_t(component.width_in_blocks) * rows;
    }
    return blocks;
}

// The memory libjpeg keeps for a picture of several scans: every
// coefficient of every block, 2 bytes each.
std::uint64_t coefficientBytes(const jpeg_decompress_struct& info)
{
    if (!jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&info))) return 0;
    return blockCount(info) * DCTSIZE2 * sizeof(JCOEF);
}

unsigned char mix(unsigned a, unsigned b) { return static_cast<unsigned char>((a * b + 127) / 255); }

// The decode between one setjmp and libjpeg's errors; only trivially
// destructible locals live here.
bool decodeScans(jpeg_decompress_struct& info, JpegState& state, const unsigned char* data, std::size_t size)
{
    if (setjmp(state.jump)) return false;
    jpeg_create_decompress(&info);
    info.progress = &state.progress;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);

    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    const std::uint64_t working = coefficientBytes(info) + (cmyk ? std::uint64_t(info.image_width) * 4 : 0);
    state.result = checkImageSize(info.image_width, info.image_height, size, working, *state.limits);
    if (!state.result) return true;
    const std::uint64_t passes = blockCount(info) * std::uint64_t(state.limits->maxJpegPasses);
    state.maxBlocksWalked = passes > state.limits->freeJpegBlocks ? passes : state.limits->freeJpegBlocks;
    const std::uint64_t allowance = imageByteAllowance(size, *state.limits);
    info.mem->max_memory_to_use = static_cast<long>(allowance < 0x7FFFFFFFu ? allowance : 0x7FFFFFFFu);
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    const int width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
    if (info.output_components != (cmyk ? 4 : 3)) {
        state.result = ImageResult::refused(ImageStatus::Unsupported, "a colour space that does not turn into RGB");
        return true;
    }
    state.result = allocateImage(*state.image, width, height);
    if (!state.result) return true;
    if (cmyk) state.row.resize(std::size_t(width) * 4);
    // Adobe writes CMYK inverted (0 is full ink); other writers do not.
    const bool inverted = info.saw_Adobe_marker;
    while (info.output_scanline < info.output_height) {
        unsigned char* out = state.image->rgb.data() + std::size_t(info.output_scanline) * width * 3;
        JSAMPROW row = cmyk ? state.row.data() : out;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) break;  // cannot happen with an in-memory source
        if (!cmyk) continue;
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = state.row.data() + 4 * x;
            const unsigned k = inverted ? p[3] : 255 - p[3];
            for (int c = 0; c < 3; ++c) out[3 * x + c] = mix(inverted ? p[c] : 255 - p[c], k);
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

}  // namespace

ImageResult decodeJpeg(const unsigned char* data, std::size_t size, const ImageLimits& limits, DecodedImage& image)
{
    image = DecodedImage{};
    if (!data || size < 3 || data[0] != 0xFF || data[1] != 0xD8)
        return ImageResult::refused(size < 3 ? ImageStatus::Truncated : ImageStatus::Malformed, "no JPEG signature");
    JpegState state;
    state.limits = &limits;
    state.image = &image;
    jpeg_decompress_struct info{};
    info.err = jpeg_std_error(&state.errors);
    info.client_data = &state;  // kept by jpeg_create_decompress
    state.errors.error_exit = fail;
    state.errors.emit_message = ignoreMessage;
    state.progress.progress_monitor = watchScans;
    const bool finished = decodeScans(info, state, data, size);
    jpeg_destroy_decompress(&info);
    if (!finished) {
        if (state.stopped == JpegState::Stop::No)
            state.result = ImageResult::refused(ImageStatus::Malformed, state.message);
        else if (state.stopped == JpegState::Stop::Scans)
            state.result = ImageResult::refused(ImageStatus::TooMuchWork,
                                                "more than " + std::to_string(limits.maxJpegScans) + " scans");
        else
            state.result = ImageResult::refused(ImageStatus::TooMuchWork,
                                                "scans that walk the picture more than " +
                                                    std::to_string(limits.maxJpegPasses) + " times");
    }
    if (!state.result) image = DecodedImage{};
    return state.result;
}
