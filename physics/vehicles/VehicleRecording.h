// A drive recorded one frame a physics step and played back by time, kept in
// memory and saved to or loaded from the user's data folder
// ("$XDG_DATA_HOME/Corvane/Recordings/<name>"). A saved recording names its
// vehicle and frame kind; one from another vehicle or of another kind is
// refused. The file layout is in docs/formats.md, "Vehicle recordings".
#pragma once

#include <cstdint>
#include <string>

class VehicleBody;
class VnPhysicsFrame;

inline constexpr uint32_t VN_RECORDING_MAGIC = 0x52564E56u; // "VNVR"
inline constexpr uint32_t VN_RECORDING_VERSION = 1;
// Longer recordings (over an hour at 60 steps a second) are not ours.
inline constexpr uint32_t VN_RECORDING_MAX_FRAMES = 60 * 60 * 60;

class VehicleRecording
{
public:
    explicit VehicleRecording(VehicleBody& vehicle) : m_vehicle(vehicle) {}
    ~VehicleRecording();
    VehicleRecording(const VehicleRecording&) = delete;
    VehicleRecording& operator=(const VehicleRecording&) = delete;

    // Room for uiCapacity frames; the frames recorded so far are dropped.
    bool Start(uint32_t uiCapacity);
    // One frame of the vehicle's current state; false once full.
    bool RecordStep();
    // The vehicle set to the time (frames fStep seconds apart), between two frames.
    bool PlayAt(float fTime, float fStep);
    uint32_t GetCount() const { return m_uiCount; }
    VnPhysicsFrame* GetFrame(uint32_t uiIndex) const;

    // The file's path for a name of letters, digits, '_', '-' and '.' (no
    // leading '.'); empty for any other name or without a user folder.
    static std::string PathFor(const char* pcName);
    bool Save(const char* pcName) const;
    // Replaces the frames with the file's; on a refusal (logged) they are kept.
    bool Load(const char* pcName);
    // The same from the file's bytes.
    bool Decode(const uint8_t* pData, size_t uiSize, const char* pcName);

private:
    void Free();
    uint32_t WordCount() const;
    uint32_t FrameSize() const;

    VehicleBody& m_vehicle;
    VnPhysicsFrame* m_pFrames = nullptr;
    uint32_t m_uiCapacity = 0;
    uint32_t m_uiCount = 0;
};
