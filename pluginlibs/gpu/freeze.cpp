/*
 * Flattens the GPU's state into 32-bit control words plus a copy of VRAM, and rebuilds it from
 * them. saveState only reads the GPU. loadState checks the version, puts VRAM back, then takes one
 * of two paths: with a matching magic and layout it restores the drawing state, display, latches,
 * command progress, transfers and palette; otherwise it replays the status word as ordinary GPU
 * commands. Both directions share the index list below, so a word has to be written and read under
 * the same index.
 */
#include "freeze.h"

#include <array>
#include <cstring>

namespace kivo::gpu {
namespace {

constexpr uint32_t RECORD_VERSION = 1;
constexpr uint32_t CONTROL_MAGIC = 0x5550474B;   // "KGPU"
constexpr uint32_t CONTROL_LAYOUT = 1;

// Control word indices.
enum : size_t {
    // These positions are the saved format. Inserting or reordering entries moves the later ones,
    // so records already written under the same CONTROL_LAYOUT would load into the wrong fields.
    C_MAGIC,
    C_LAYOUT,
    C_DRAW_MODE,
    C_TEXTURE_WINDOW,
    C_AREA_TOP_LEFT,
    C_AREA_BOTTOM_RIGHT,
    C_OFFSET,
    C_MASK_BITS,
    C_DISPLAY_START,
    C_HORIZONTAL_RANGE,
    C_VERTICAL_RANGE,
    C_DISPLAY_MODE,
    C_DISPLAY_DISABLED,
    C_DMA_DIRECTION,
    C_INTERRUPT,
    C_VRAM_SIZE_BIT,
    C_READ_LATCH,
    C_FIELD,
    C_ODD_LINE,
    C_UPLOAD_POSITION,
    C_UPLOAD_SIZE,
    C_UPLOAD_NEXT,
    C_UPLOAD_ACTIVE,
    C_DOWNLOAD_POSITION,
    C_DOWNLOAD_SIZE,
    C_DOWNLOAD_NEXT,
    C_DOWNLOAD_ACTIVE,
    C_COMMAND_COUNT,
    C_POLYLINE,
    C_POLYLINE_COLOUR,
    C_POLYLINE_HAS_COLOUR,
    C_LAST_VERTEX,
    C_LAST_COLOUR,
    C_COMMAND_WORDS,   // MAX_COMMAND_WORDS words
    C_CLUT_VALID = C_COMMAND_WORDS + MAX_COMMAND_WORDS,
    C_CLUT_ATTRIBUTE,
    C_CLUT_DEPTH,      // 1 4-bit, 2 8-bit
    C_CLUT_ENTRIES,    // 128 words, two entries each
    C_END = C_CLUT_ENTRIES + 128,
};
// C_END is 33 words up to the command, 12 of command, 3 of palette details and 128 of entries:
// 176, which leaves 80 of the 256 spare.
static_assert(C_END <= 256);

void restoreFromStatus(Gpu& gpu, uint32_t status)
{
    // The same registers the host's default freeze brings back.
    gpu.writeStatus(0x00000000);
    // The reset comes before these writes, as it would undo them if it came later.
    gpu.writeStatus(0x03000000 | ((status >> 23) & 1));
    gpu.writeStatus(0x04000000 | ((status >> 29) & 3));
    // Status bits 17-22 become bits 0-5 of the display mode, bit 16 becomes bit 6 and bit 14
    // becomes bit 7.
    gpu.writeStatus(0x08000000 | ((status >> 17) & 0x3F) | ((status >> 10) & 0x40) | ((status >> 7) & 0x80));
    // Bit 15 can only have been set while GP1(09h) allowed it.
    if (status & 0x8000) gpu.writeStatus(0x09000001);
    // Status bits 0-10 keep their places and bit 15 moves down to bit 11. This has to follow the
    // GP1(09h) write, because Gp0::environment masks bit 11 off until it is allowed.
    gpu.writeData(0xE1000000 | (status & 0x7FF) | ((status >> 4) & 0x800));
    gpu.writeData(0xE6000000 | ((status >> 11) & 3));
}

}  // namespace

void saveState(const Gpu& gpu, GpuFreeze& record)
{
    record.version = RECORD_VERSION;
    record.status = gpu.status();
    // Words not set below, such as those of an idle transfer, an empty palette cache or the spare
    // tail, must read as zero and not as whatever the caller's buffer held.
    std::memset(record.control, 0, sizeof record.control);
    uint32_t* c = record.control;
    const DrawState& d = gpu.drawState();
    const DisplayState& s = gpu.display();
    const Gpu::Latches& l = gpu.latches();
    const Gp0& gp0 = gpu.gp0();
    const Gp0Progress& p = gp0.progress();
    c[C_MAGIC] = CONTROL_MAGIC;
    c[C_LAYOUT] = CONTROL_LAYOUT;
    c[C_DRAW_MODE] = d.drawMode;
    c[C_TEXTURE_WINDOW] = d.textureWindow;
    c[C_AREA_TOP_LEFT] = d.areaTopLeft;
    c[C_AREA_BOTTOM_RIGHT] = d.areaBottomRight;
    c[C_OFFSET] = d.offset;
    c[C_MASK_BITS] = d.maskBits;
    c[C_DISPLAY_START] = s.start;
    c[C_HORIZONTAL_RANGE] = s.horizontalRange;
    c[C_VERTICAL_RANGE] = s.verticalRange;
    c[C_DISPLAY_MODE] = s.mode;
    c[C_DISPLAY_DISABLED] = s.disabled;
    c[C_DMA_DIRECTION] = s.dmaDirection;
    c[C_INTERRUPT] = gp0.interruptRequested();
    c[C_VRAM_SIZE_BIT] = l.vramSizeBit;
    c[C_READ_LATCH] = l.readLatch;
    c[C_FIELD] = l.field;
    c[C_ODD_LINE] = l.oddLine;
    // A transfer that has ended leaves zeros: what it was no longer matters,
    // and a saved, loaded and saved again GPU gives the same record.
    if (gp0.upload().active()) {
        c[C_UPLOAD_POSITION] = gp0.upload().rect().positionWord();
        c[C_UPLOAD_SIZE] = gp0.upload().rect().sizeWord();
        // How far the transfer has come, so that loading resumes it in the middle of its
        // rectangle.
        c[C_UPLOAD_NEXT] = gp0.upload().position();
        c[C_UPLOAD_ACTIVE] = 1;
    }
    if (gp0.download().active()) {
        c[C_DOWNLOAD_POSITION] = gp0.download().rect().positionWord();
        c[C_DOWNLOAD_SIZE] = gp0.download().rect().sizeWord();
        c[C_DOWNLOAD_NEXT] = gp0.download().position();
        c[C_DOWNLOAD_ACTIVE] = 1;
    }
    c[C_COMMAND_COUNT] = p.count;
    c[C_POLYLINE] = p.polyLine;
    c[C_POLYLINE_COLOUR] = p.polyLineColour;
    c[C_POLYLINE_HAS_COLOUR] = p.polyLineHasColour;
    c[C_LAST_VERTEX] = p.lastVertex;
    c[C_LAST_COLOUR] = p.lastColour;
    // The whole array is copied, leftovers of a finished command included; C_COMMAND_COUNT tells
    // how many words belong to a command still arriving.
    std::memcpy(&c[C_COMMAND_WORDS], p.words.data(), sizeof p.words);
    // The cached palette, which may differ from VRAM by now (states saved
    // before it was kept have zeros here: an empty cache).
    const ClutCache& clut = gp0.clutCache();
    if (clut.valid()) {
        c[C_CLUT_VALID] = 1;
        c[C_CLUT_ATTRIBUTE] = clut.attribute();
        c[C_CLUT_DEPTH] = clut.depth() == TexMode::Clut4 ? 1 : 2;
        std::memcpy(&c[C_CLUT_ENTRIES], clut.entries().data(), sizeof clut.entries());
    }
    std::memcpy(record.vram, gpu.vram().data(), sizeof record.vram);
}

int loadState(Gpu& gpu, const GpuFreeze& record)
{
    // Checked before the first write, so a refused record changes nothing.
    if (record.version != RECORD_VERSION) return -1;
    // VRAM goes first: Gp0::restore further down hands it to the download being resumed.
    std::memcpy(gpu.vram().data(), record.vram, sizeof record.vram);
    const uint32_t* c = record.control;
    if (c[C_MAGIC] != CONTROL_MAGIC || c[C_LAYOUT] != CONTROL_LAYOUT) {
        restoreFromStatus(gpu, record.status);
        return 0;
    }
    DrawState& d = gpu.gp0().drawState();
    d.setDrawMode(c[C_DRAW_MODE]);
    // The masks here and below match those of Gp0::environment, so a record can't set bits that a
    // drawing command couldn't.
    d.textureWindow = c[C_TEXTURE_WINDOW] & 0xFFFFF;
    d.areaTopLeft = c[C_AREA_TOP_LEFT] & 0xFFFFF;
    d.areaBottomRight = c[C_AREA_BOTTOM_RIGHT] & 0xFFFFF;
    d.offset = c[C_OFFSET] & 0x3FFFFF;
    d.maskBits = c[C_MASK_BITS] & 3;

    DisplayState s;
    s.start = c[C_DISPLAY_START];
    s.horizontalRange = c[C_HORIZONTAL_RANGE];
    s.verticalRange = c[C_VERTICAL_RANGE];
    s.mode = c[C_DISPLAY_MODE];
    s.disabled = c[C_DISPLAY_DISABLED] & 1;
    s.dmaDirection = c[C_DMA_DIRECTION];
    Gpu::Latches l;
    l.readLatch = c[C_READ_LATCH];
    l.vramSizeBit = c[C_VRAM_SIZE_BIT];
    l.field = c[C_FIELD] & 1;
    l.oddLine = c[C_ODD_LINE] & 1;
    gpu.restore(s, l);

    Gp0Progress p;
    std::memcpy(p.words.data(), &c[C_COMMAND_WORDS], sizeof p.words);
    // Taken as it stands; outside a poly-line, Gp0::restore sets it back to 0 when it is too large
    // for the command.
    p.count = c[C_COMMAND_COUNT];
    p.polyLine = c[C_POLYLINE] & 1;
    p.polyLineColour = c[C_POLYLINE_COLOUR];
    p.polyLineHasColour = c[C_POLYLINE_HAS_COLOUR] & 1;
    p.lastVertex = c[C_LAST_VERTEX];
    p.lastColour = c[C_LAST_COLOUR];
    const TransferRect upload = TransferRect::fromWords(c[C_UPLOAD_POSITION], c[C_UPLOAD_SIZE]);
    const TransferRect download = TransferRect::fromWords(c[C_DOWNLOAD_POSITION], c[C_DOWNLOAD_SIZE]);
    // A transfer that had ended is restored as ended (positions are cut
    // to the end of their rectangle).
    constexpr uint32_t ENDED = UINT32_MAX;
    gpu.gp0().restore(p, c[C_INTERRUPT] & 1, upload, (c[C_UPLOAD_ACTIVE] & 1) ? c[C_UPLOAD_NEXT] : ENDED, download,
                      (c[C_DOWNLOAD_ACTIVE] & 1) ? c[C_DOWNLOAD_NEXT] : ENDED);
    std::array<uint16_t, 256> entries;
    // The 128 words hold 256 entries of 16 bits, 512 bytes on both sides.
    std::memcpy(entries.data(), &c[C_CLUT_ENTRIES], sizeof entries);
    const TexMode depth = c[C_CLUT_DEPTH] == 1 ? TexMode::Clut4 : c[C_CLUT_DEPTH] == 2 ? TexMode::Clut8 : TexMode::None;
    gpu.gp0().clutCache().restore(c[C_CLUT_VALID] == 1, c[C_CLUT_ATTRIBUTE], depth, entries);
    return 0;
}

}  // namespace kivo::gpu
