/*
 * Holds a run of physics frames for one vehicle in a block that the vehicle itself allocates, and
 * can also write it to a named file and read it back. Start reserves the block, RecordStep fills
 * one slot per call, and PlayAt blends two neighbouring frames back into the vehicle. Save writes
 * each frame as its state floats followed by its words, and Load hands the file's bytes to Decode,
 * which reads the same layout. Decode builds a separate block and swaps it in at the end, so a
 * refused file leaves the current recording in place.
 */
#include "physics/vehicles/VehicleRecording.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/log/VnLog.h"
#include "host/os/VnHostFile.h"
#include "host/os/VnHostUserFolders.h"
#include "physics/vehicles/VehicleBody.h"

namespace
{
constexpr uint32_t kHeaderBytes = 20; // magic, version, frame size, count, name length
constexpr uint32_t kLongestName = 255;
constexpr uint32_t kStateFloats = 13; // position 3, rotation 4, velocities 3 + 3

// Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01. Get32
// is its inverse.
void Put32(std::vector<uint8_t>& out, uint32_t u)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}
// The top byte is widened to unsigned before the shift, since a value of 0x80 or more would
// otherwise reach the sign bit of an int.
uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Maps a flat index below kStateFloats onto the frame's arrays, so Save and Decode share one
// order; index 8, for example, is m_afLinearVelocity[1]. Changing the order changes the file
// layout.
float* StateFloat(VnPhysicsFrame& f, uint32_t i)
{
    if (i < 3) return &f.m_afPosition[i];
    if (i < 7) return &f.m_afRotation[i - 3];
    if (i < 10) return &f.m_afLinearVelocity[i - 7];
    return &f.m_afAngularVelocity[i - 10];
}

// The cast is unchecked, so pass only frames that came from m_vehicle.AllocateFrames.
VehicleFrame& AsVehicleFrame(VnPhysicsFrame& f) { return static_cast<VehicleFrame&>(f); }
} // namespace

VehicleRecording::~VehicleRecording() { Free(); }

// Goes back through m_vehicle, which must therefore still be valid when the destructor runs.
// Zeroing both counts makes RecordStep, GetFrame and PlayAt refuse until there is a new block.
void VehicleRecording::Free()
{
    if (m_pFrames) m_vehicle.FreeFrames(&m_pFrames);
    m_pFrames = nullptr;
    m_uiCapacity = m_uiCount = 0;
}

// Asks a temporary frame, because the number of words is known only from a frame object; 0 when
// none can be allocated.
uint32_t VehicleRecording::WordCount() const
{
    VnPhysicsFrame* pProbe = m_vehicle.AllocateFrames(1);
    const uint32_t uiCount = pProbe ? AsVehicleFrame(*pProbe).GetWordCount() : 0;
    m_vehicle.FreeFrames(&pProbe);
    return uiCount;
}

// The frame's own GetSize, not the bytes it takes in the file. Decode compares it to recognise
// frames of a different layout.
uint32_t VehicleRecording::FrameSize() const
{
    VnPhysicsFrame* pProbe = m_vehicle.AllocateFrames(1);
    const uint32_t uiSize = pProbe ? pProbe->GetSize() : 0;
    m_vehicle.FreeFrames(&pProbe);
    return uiSize;
}

bool VehicleRecording::Start(uint32_t uiCapacity)
{
    // Comes before the checks, so a refused capacity still discards the previous recording.
    Free();
    if (uiCapacity == 0 || uiCapacity > VN_RECORDING_MAX_FRAMES) return false;
    m_pFrames = m_vehicle.AllocateFrames(uiCapacity);
    if (!m_pFrames) return false;
    m_uiCapacity = uiCapacity;
    return true;
}

VnPhysicsFrame* VehicleRecording::GetFrame(uint32_t uiIndex) const
{
    return uiIndex < m_uiCount ? m_vehicle.GetFrame(m_pFrames, uiIndex) : nullptr;
}

bool VehicleRecording::RecordStep()
{
    // Also covers the case without a block, where both counts are 0. A full recording stops here
    // and overwrites nothing.
    if (m_uiCount >= m_uiCapacity) return false;
    m_vehicle.RecordFrame(*m_vehicle.GetFrame(m_pFrames, m_uiCount));
    ++m_uiCount;
    return true;
}

bool VehicleRecording::PlayAt(float fTime, float fStep)
{
    // Written as a negated comparison so that a NaN step is refused along with zero and negative
    // ones.
    if (m_uiCount == 0 || !(fStep > 0.0f) || !std::isfinite(fTime)) return false;
    const float fPosition = std::max(0.0f, fTime / fStep);
    // The end is tested before the cast, as a float too large for uint32_t must not be converted.
    // With 4 frames, fTime 0.125 and fStep 0.05 the position is 2.5, giving i = 2, j = 3 and t =
    // 0.5; from position 3 on, the last frame is held with t = 0.
    uint32_t i = fPosition >= static_cast<float>(m_uiCount - 1) ? m_uiCount - 1 : static_cast<uint32_t>(fPosition);
    const float t = i == m_uiCount - 1 ? 0.0f : fPosition - static_cast<float>(i);
    const uint32_t j = i + 1 < m_uiCount ? i + 1 : i;
    m_vehicle.ApplyInterpolatedFrame(*GetFrame(i), *GetFrame(j), t);
    return true;
}

std::string VehicleRecording::PathFor(const char* pcName)
{
    // Refusing a leading dot rules out "." and "..", and the character check below rules out
    // slashes, so the result always names an entry directly in the recordings folder.
    if (!pcName || !*pcName || *pcName == '.' || std::strlen(pcName) > kLongestName) return std::string();
    for (const char* pc = pcName; *pc; ++pc) {
        const char c = *pc;
        const bool bOk = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                         c == '-' || c == '.';
        if (!bOk) return std::string();
    }
    std::string folder = VnHostGetDataFolder();
    if (folder.empty()) return std::string();
    if (folder.back() != '/') folder += '/';
    return folder + "Corvane/Recordings/" + pcName;
}

bool VehicleRecording::Save(const char* pcName) const
{
    const std::string path = PathFor(pcName);
    if (path.empty()) {
        VnLog("Recording \"%s\": not a name a recording can be saved under", pcName ? pcName : "");
        return false;
    }
    const uint32_t uiFrameSize = FrameSize();
    const uint32_t uiWords = WordCount();
    const char* pcVehicle = m_vehicle.name.GetCStr();
    const uint32_t uiNameLength = static_cast<uint32_t>(std::min<size_t>(std::strlen(pcVehicle), kLongestName));
    std::vector<uint8_t> bytes;
    Put32(bytes, VN_RECORDING_MAGIC);
    Put32(bytes, VN_RECORDING_VERSION);
    Put32(bytes, uiFrameSize);
    Put32(bytes, m_uiCount);
    Put32(bytes, uiNameLength);
    bytes.insert(bytes.end(), pcVehicle, pcVehicle + uiNameLength);
    for (uint32_t i = 0; i < m_uiCount; ++i) {
        VnPhysicsFrame& f = *m_vehicle.GetFrame(m_pFrames, i);
        for (uint32_t k = 0; k < kStateFloats; ++k) {
            uint32_t u;
            std::memcpy(&u, StateFloat(f, k), 4);
            Put32(bytes, u);
        }
        for (uint32_t k = 0; k < uiWords; ++k) Put32(bytes, AsVehicleFrame(f).Word(k));
    }
    // Folders from the user's data folder down.
    const std::string folder = path.substr(0, path.rfind('/'));
    // Creates one level per pass, parents first: "/a/b" makes "/a", then "/a/b". The search starts
    // at 1 to skip a leading slash, and the pass that finds no further slash makes the full path
    // and ends the loop.
    for (size_t uiSlash = folder.find('/', 1);; uiSlash = folder.find('/', uiSlash + 1)) {
        VnHostMakeFolder(folder.substr(0, uiSlash).c_str());
        if (uiSlash == std::string::npos) break;
    }
    const std::string temporary = path + ".saving";
    const int iFile = VnHostFileOpenReplacement(temporary.c_str());
    if (iFile < 0) {
        VnLog("Recording \"%s\" could not be created", path.c_str());
        return false;
    }
    if (VnHostFileWrite(iFile, bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size())) {
        VnHostFileAbandonReplacement(iFile, temporary.c_str());
        VnLog("Recording \"%s\" could not be written whole; the previous file is kept", path.c_str());
        return false;
    }
    return VnHostFileCommitReplacement(iFile, temporary.c_str(), path.c_str());
}

bool VehicleRecording::Load(const char* pcName)
{
    const std::string path = PathFor(pcName);
    if (path.empty()) return false;
    const int iFile = VnHostFileOpenRead(path.c_str());
    if (iFile < 0) return false;
    const int64_t iSize = VnHostFileSize(iFile);
    std::vector<uint8_t> bytes;
    const int64_t iLargest = kHeaderBytes + kLongestName + int64_t(VN_RECORDING_MAX_FRAMES) * 4 * (kStateFloats + 8);
    // Bounds the allocation before reading. A bad size and a short read both leave the vector
    // empty, which is the single failure test below.
    if (iSize > 0 && iSize <= iLargest) {
        bytes.resize(static_cast<size_t>(iSize));
        if (VnHostFileRead(iFile, bytes.data(), bytes.size()) != iSize) bytes.clear();
    }
    VnHostFileClose(iFile);
    if (bytes.empty()) {
        VnLog("Recording \"%s\" could not be read", path.c_str());
        return false;
    }
    return Decode(bytes.data(), bytes.size(), path.c_str());
}

bool VehicleRecording::Decode(const uint8_t* p, size_t uiSize, const char* pcName)
{
    auto refuse = [pcName](const char* pcWhy) {
        VnLog("Recording \"%s\" %s; not played", pcName, pcWhy);
        return false;
    };
    if (uiSize < kHeaderBytes) return refuse("is cut short");
    if (Get32(p) != VN_RECORDING_MAGIC) return refuse("is not a vehicle recording");
    if (Get32(p + 4) != VN_RECORDING_VERSION) return refuse("has a version this program does not read");
    const uint32_t uiWords = WordCount();
    const uint32_t uiFrameSize = Get32(p + 8);
    const uint32_t uiCount = Get32(p + 12);
    const uint32_t uiNameLength = Get32(p + 16);
    if (uiFrameSize != FrameSize()) return refuse("holds frames of another kind of vehicle");
    // The name must lie within the data before memcmp reads it.
    if (uiNameLength > kLongestName || uiSize < kHeaderBytes + uiNameLength) return refuse("has a damaged name");
    const char* pcVehicle = m_vehicle.name.GetCStr();
    if (std::strlen(pcVehicle) != uiNameLength || std::memcmp(pcVehicle, p + kHeaderBytes, uiNameLength) != 0)
        return refuse("was recorded from another vehicle");
    if (uiCount == 0 || uiCount > VN_RECORDING_MAX_FRAMES) return refuse("has no frames or too many");
    const size_t uiPerFrame = 4u * (kStateFloats + uiWords);
    // Demands the exact length, so the loops below need no bounds checks. With 2 words a frame
    // takes 4 * (13 + 2) = 60 bytes, and 10 frames after a 4-letter name need 20 + 4 + 600 = 624.
    if (uiSize != kHeaderBytes + uiNameLength + uiPerFrame * uiCount) return refuse("is cut short or too long");
    VnPhysicsFrame* pFrames = m_vehicle.AllocateFrames(uiCount);
    if (!pFrames) return refuse("is too large to hold");
    const uint8_t* q = p + kHeaderBytes + uiNameLength;
    for (uint32_t i = 0; i < uiCount; ++i) {
        VnPhysicsFrame& f = *m_vehicle.GetFrame(pFrames, i);
        for (uint32_t k = 0; k < kStateFloats; ++k, q += 4) {
            const uint32_t u = Get32(q);
            float fValue;
            std::memcpy(&fValue, &u, 4);
            // A state that is not a number would spread NaN through the world.
            if (!std::isfinite(fValue)) {
                m_vehicle.FreeFrames(&pFrames);
                return refuse("holds a state that is not a number");
            }
            *StateFloat(f, k) = fValue;
        }
        // Words are copied as raw bits, without the finite check the state floats get.
        for (uint32_t k = 0; k < uiWords; ++k, q += 4) AsVehicleFrame(f).Word(k) = Get32(q);
    }
    // The old frames are released only now that every new one is decoded. Capacity equals count,
    // so RecordStep adds nothing to a loaded recording until Start is called again.
    Free();
    m_pFrames = pFrames;
    m_uiCapacity = m_uiCount = uiCount;
    return true;
}
