/*
 * Turns a finished ISO image into a raw disc image of 2352-byte sectors and a cue sheet that
 * describes it. writeDisc streams the data track and then each audio track into one .bin, counting
 * sectors as it goes, because the cue times are offsets into that file. While the data track is
 * written, the blocks that hold XA placeholders are swapped for the real XA sectors, found through
 * the directory layout scanned from the image. Both outputs take their final names once they are
 * complete.
 */
#include "mkdisc_image.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <vector>

#include "cd_format.h"
#include "file_reader.h"
#include "iso_layout.h"
#include "mkdisc_iso.h"
#include "wave.h"

namespace mkdisc {

namespace fs = std::filesystem;

namespace {

constexpr int32_t AUDIO_PAUSE = 150;   // two seconds before every audio track

cd::FileReader openFile(const std::string& path)
{
    cd::FileReader file;
    std::string error;
    if (!file.open(path, error)) throw std::runtime_error(error);
    return file;
}

// A file written beside its final name and renamed over it when complete.
class OutputFile {
public:
    // The temporary file lies in the same directory, so commit can rename it without crossing file
    // systems.
    explicit OutputFile(const fs::path& path) : path_(path), temp_(path.string() + ".part")
    {
        out_.open(temp_, std::ios::binary | std::ios::trunc);
        if (!out_) throw std::runtime_error("cannot write " + temp_.string());
    }
    ~OutputFile()
    {
        // Reached without commit when an exception unwinds, so the partial file goes away. The
        // error_code form of remove keeps the destructor from throwing.
        if (!done_) {
            out_.close();
            std::error_code ec;
            fs::remove(temp_, ec);
        }
    }
    // A failed write leaves the stream in a failed state, which commit finds; callers need no
    // check of their own.
    void write(const void* data, size_t size) { out_.write(static_cast<const char*>(data), std::streamsize(size)); }
    void commit()
    {
        out_.close();
        if (!out_) throw std::runtime_error("cannot write " + temp_.string());
        fs::rename(temp_, path_);
        // Set after the rename, so that a rename that throws still gets the temporary file
        // removed.
        done_ = true;
    }

private:
    fs::path path_;
    fs::path temp_;
    std::ofstream out_;
    bool done_ = false;
};

// The Mode 2 sectors of the XA files by LBA.
std::map<uint32_t, std::vector<uint8_t>> xaSectors(const Options& o, const cd::IsoLayout& layout)
{
    std::map<uint32_t, std::vector<uint8_t>> sectors;
    for (const Graft& g : o.xaFiles) {
        // The ISO tool chose where the placeholder lies, so its first block has to be looked up in
        // the image.
        const cd::IsoEntry* entry = layout.find(g.discPath);
        if (!entry) throw std::runtime_error("the ISO tool did not record " + g.discPath);
        const uint64_t count = xaSectorCount(g.hostPath);
        const cd::FileReader file = openFile(g.hostPath);
        for (uint64_t i = 0; i < count; i++) {
            std::vector<uint8_t> s(cd::MODE2_SECTOR);
            if (!file.read(i * cd::MODE2_SECTOR, s.data(), s.size())) throw std::runtime_error("cannot read " + g.hostPath);
            // The placeholder has one 2048-byte block per XA sector, so the sectors map one to
            // one: three sectors of a file at block 200 replace blocks 200 to 202.
            sectors[entry->lba + uint32_t(i)] = std::move(s);
        }
    }
    return sectors;
}

// A 2336-byte source sector starts with four sub-header bytes and their copy, so the payload
// begins at offset 8. The Form 2 bit of the submode picks the builder; checksums stored in the
// source are not passed on as such.
void buildXaSector(cd::RawSector& raw, int32_t abs, const std::vector<uint8_t>& s)
{
    const cd::SubHeader sub{s[0], s[1], s[2], s[3]};
    if (sub.submode & cd::SUBMODE_FORM2) cd::buildMode2Form2(raw, abs, sub, s.data() + 8);
    else cd::buildMode2Form1(raw, abs, sub, s.data() + 8);
}

// Appends the data track; its sector count.
uint32_t writeDataTrack(OutputFile& out, const Options& o, const std::string& isoPath)
{
    const cd::FileReader iso = openFile(isoPath);
    if (iso.size() == 0 || iso.size() % cd::DATA_SECTOR != 0)
        throw std::runtime_error("the ISO tool wrote " + std::to_string(iso.size()) + " bytes, not whole 2048-byte blocks");
    const uint32_t blocks = uint32_t(iso.size() / cd::DATA_SECTOR);
    // isoScan reads the blocks it wants through this callback, so the image need not be in memory
    // as a whole.
    const auto layout = cd::isoScan(
        [&](uint32_t lba, uint8_t* block) { return iso.read(uint64_t(lba) * cd::DATA_SECTOR, block, cd::DATA_SECTOR); },
        blocks);
    if (!layout) throw std::runtime_error("the ISO tool wrote no ISO9660 volume");
    const auto xa = xaSectors(o, *layout);

    std::vector<uint8_t> block(cd::DATA_SECTOR);
    cd::RawSector raw;
    for (uint32_t lba = 0; lba < blocks; lba++) {
        // The image counts blocks from 0, while the sector builders take the absolute disc
        // address, which lies PREGAP further on.
        const int32_t abs = int32_t(lba) + cd::PREGAP;
        if (const auto it = xa.find(lba); it != xa.end()) {
            buildXaSector(raw, abs, it->second);
        } else {
            iso.read(uint64_t(lba) * cd::DATA_SECTOR, block.data(), block.size());
            cd::buildCooked(raw, abs, layout->submodeOf(lba), block.data());
        }
        out.write(raw.data(), raw.size());
    }
    return blocks;
}

// Appends a pause and an audio track; the sectors of the audio itself.
uint32_t writeAudioTrack(OutputFile& out, const std::string& path)
{
    const cd::FileReader file = openFile(path);
    // Without a RIFF mark the whole file counts as samples; for a .wav, waveFind narrows offset
    // and size to the sample data.
    cd::WaveData data{0, file.size()};
    char magic[4] = {};
    if (file.read(0, magic, 4) && std::string(magic, 4) == "RIFF") {
        std::string error;
        if (!cd::waveFind(file, data, error)) throw std::runtime_error(path + ": " + error);
    }
    if (data.size == 0) throw std::runtime_error("the audio file " + path + " holds no samples");
    // Rounds up to whole sectors: 5000 bytes need 3, the last holding 5000 - 4704 = 296 bytes.
    const uint32_t sectors = uint32_t((data.size + cd::RAW_SECTOR - 1) / cd::RAW_SECTOR);
    cd::RawSector raw{};
    for (int32_t i = 0; i < AUDIO_PAUSE; i++) out.write(raw.data(), raw.size());
    for (uint32_t i = 0; i < sectors; i++) {
        const uint64_t at = uint64_t(i) * cd::RAW_SECTOR;
        const uint64_t left = data.size - at;
        // Clears what the previous sector left, so the rest of a short last sector is silence.
        raw.fill(0);
        file.readPadded(data.offset + at, raw.data(), left < uint64_t(cd::RAW_SECTOR) ? size_t(left) : raw.size());
        out.write(raw.data(), raw.size());
    }
    // The pause is not counted here; writeDisc adds it.
    return sectors;
}

// Formats a sector offset within the .bin as minutes, seconds and frames, at 75 frames a second.
// Offset 1000 is 00:13:25; PREGAP is not added, as cue times count from the start of the file.
std::string cueTime(uint32_t sector)
{
    const cd::Msf m = cd::msfFromAbs(int32_t(sector));
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", m.minute, m.second, m.frame);
    return text;
}

}  // namespace

void writeDisc(const Options& o, const std::string& isoPath)
{
    const fs::path cuePath(o.output);
    fs::path binPath = cuePath;
    binPath.replace_extension(".bin");
    std::error_code ec;
    if (cuePath.has_parent_path()) fs::create_directories(cuePath.parent_path(), ec);

    OutputFile bin(binPath);
    std::string cue = "FILE \"" + binPath.filename().string() + "\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
    uint32_t position = writeDataTrack(bin, o, isoPath);
    for (size_t i = 0; i < o.audioTracks.size(); i++) {
        char track[32];
        // Track 1 is the data track, so the first audio file becomes track 02.
        std::snprintf(track, sizeof track, "  TRACK %02zu AUDIO\n", i + 2);
        cue += track;
        cue += "    INDEX 00 " + cueTime(position) + "\n";
        cue += "    INDEX 01 " + cueTime(position + AUDIO_PAUSE) + "\n";
        // Moves past the pause and the samples to where the next track's INDEX 00 belongs.
        position += AUDIO_PAUSE + writeAudioTrack(bin, o.audioTracks[i]);
    }
    // Throwing before the commit lets the OutputFile destructor discard the .bin.
    if (position >= uint32_t(cd::MAX_SECTORS - cd::PREGAP)) throw std::runtime_error("the disc would be longer than 99:59:74");
    if (o.audioTracks.size() > 98) throw std::runtime_error("a disc holds at most 99 tracks");
    bin.commit();

    // Written after the .bin has its final name, so a new cue sheet does not appear ahead of its
    // image.
    OutputFile cueFile(cuePath);
    cueFile.write(cue.data(), cue.size());
    cueFile.commit();
}

}  // namespace mkdisc
