// Audio: the mixer with 64 voices, Ogg Vorbis decoding through the engine's
// file callbacks against libvorbisfile reading the file itself, the time from
// a buffer's lock to its first mixed frame on SDL's output, and module
// rendering, and 200 audio instances a frame. "x_realtime" is seconds of sound per second of CPU.
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "audio/VnAudioManager.h"
#include "audio/VnAudioStreamReader.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnModulePlayer.h"
#include "audio/VnSgAudioNode.h"
#include "host/os/VnHostFile.h"
#include "host/sound/VnHostSound.h"
#include "platform/files/VnFileManager.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tools/VnSoundWriter.h"

namespace
{
VnHostWaveFormat Format(uint16_t uiChannels, uint32_t uiRate)
{
    VnHostWaveFormat f;
    f.wFormatTag = VN_WAVE_FORMAT_PCM;
    f.nChannels = uiChannels;
    f.nSamplesPerSec = uiRate;
    f.wBitsPerSample = 16;
    // A block is one sample for every channel, two bytes each. Stereo at 44100 Hz gives 4 bytes a
    // block and 176400 bytes a second.
    f.nBlockAlign = static_cast<uint16_t>(uiChannels * 2);
    f.nAvgBytesPerSec = uiRate * f.nBlockAlign;
    return f;
}

void BM_Mix64Voices(benchmark::State& state)
{
    auto device = VnHostSoundDevice::Create(VnHostSoundOutput::VIRTUAL);
    // Declared after the device, so the buffers are destroyed before it.
    std::vector<std::unique_ptr<VnHostSoundBuffer>> buffers;
    // A mix of what the game plays: mono and stereo, 22050, 44100 and 48000 Hz,
    // at various volumes, pans and pitches, every one a second long and looping.
    for (int i = 0; i < 64; ++i) {
        const uint16_t uiChannels = (i % 3 == 0) ? 2 : 1;
        const uint32_t uiRate = (i % 4 == 0) ? 22050 : ((i % 4 == 1) ? 44100 : 48000);
        VnHostSoundBufferDesc desc;
        // DirectSound does not allow 3D control and pan control on one buffer, hence two sets of
        // flags. Only mono voices whose index is a multiple of 5 become 3D, which makes 8 of the
        // 64.
        desc.dwFlags = (i % 5 == 0 && uiChannels == 1)
                           ? (VN_DSBCAPS_CTRL3D | VN_DSBCAPS_CTRLVOLUME | VN_DSBCAPS_CTRLFREQUENCY)
                           : (VN_DSBCAPS_CTRLVOLUME | VN_DSBCAPS_CTRLPAN | VN_DSBCAPS_CTRLFREQUENCY);
        desc.format = Format(uiChannels, uiRate);
        desc.dwBufferBytes = desc.format.nAvgBytesPerSec;
        VnHostSoundBuffer* p = nullptr;
        device->CreateSoundBuffer(desc, &p);
        void* pData = nullptr;
        uint32_t uiBytes = 0;
        p->Lock(0, desc.dwBufferBytes, &pData, &uiBytes);
        int16_t* ps = static_cast<int16_t*>(pData);
        // A sawtooth from -8000 to 7999, shifted per voice. The arithmetic is unsigned, so a
        // remainder of 0 wraps to 4294959296 and the cast to int16_t turns it back into -8000.
        for (uint32_t s = 0; s < uiBytes / 2; ++s) ps[s] = static_cast<int16_t>((s * 37 + i * 101) % 16000 - 8000);
        p->Unlock(pData, uiBytes);
        // The minus applies before the remainder, so the result lies between -1999 and 0: voice 54
        // gets -1998 and voice 63 gets -331. DirectSound volumes are hundredths of a decibel, so
        // this is at most about 20 dB of attenuation.
        p->SetVolume(-(i * 37) % 2000);
        if (desc.dwFlags & VN_DSBCAPS_CTRLPAN) p->SetPan((i * 311) % 4000 - 2000);
        // Raises each voice after the first slightly above its format's rate. Voice 2 plays at
        // 48026 Hz, so even the 48000 Hz voices need resampling.
        p->SetFrequency(uiRate + static_cast<uint32_t>(i * 13));
        if (desc.dwFlags & VN_DSBCAPS_CTRL3D) {
            VnHost3DBuffer b;
            // Only multiples of 5 get here, so z is 1 for each of these voices and x ranges from
            // -3 to 3. That puts them between 1 and about 3.2 units from the origin, inside the
            // maximum distance.
            b.vPosition = {static_cast<float>(i % 7) - 3.0f, 0.0f, static_cast<float>(i % 5) + 1.0f};
            b.flMinDistance = 1.0f;
            b.flMaxDistance = 50.0f;
            p->SetAllParameters(b, VN_DS3D_IMMEDIATE);
        }
        p->Play(VN_DSBPLAY_LOOPING);
        buffers.emplace_back(p);
    }
    // Ten milliseconds of output a call, as an audio callback asks for.
    std::vector<int16_t> out(480 * 2);
    for (auto _ : state) {
        // Called straight from the benchmark. Since the voices loop, all 64 stay active however
        // many iterations run.
        device->Mix(out.data(), 480);
        benchmark::DoNotOptimize(out.data());
    }
    // Each iteration yields 480 frames, 0.01 seconds at 48000 Hz. One that takes 100 microseconds
    // of CPU reads as 100.
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 0.01, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mix64Voices);

// Ten seconds of stereo Ogg at 44100 Hz, written once into a temporary folder.
struct OggFile
{
    VnTestTempFolder m_folder{"vn_bench_audio"};
    std::string m_path;
    OggFile()
    {
        VnSoundPcm pcm;
        pcm.m_uiRate = 44100;
        pcm.m_uiChannels = 2;
        VnSoundWriter::AddTone(pcm, {6.0f, 220.0f, 880.0f, 0.4f, 2, 0.0f, 0.0f, -0.3f});
        VnSoundWriter::AddNoise(pcm, 4.0f, 0.3f, 9, 0.5f, 0.5f);
        std::vector<uint8_t> bytes;
        std::string error;
        VnSoundWriter::WriteOgg(pcm, 0.4f, bytes, error);
        m_path = m_folder.P("music.ogg");
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before a benchmark opens it.
        std::ofstream(m_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

OggFile& Ogg()
{
    // Built at the first call and shared by both Ogg benchmarks, so encoding happens once and
    // outside their timed loops.
    static OggFile s_file;
    return s_file;
}

void BM_OggThroughEngineFiles(benchmark::State& state)
{
    OggFile& file = Ogg();
    VnHostClearFolderCache();
    VnFileManager files;
    files.SetDataRoot(file.m_folder.Path().c_str());
    // One second of sound: 44100 frames x 2 channels x 2 bytes. Dividing a byte count by the same
    // number gives seconds.
    std::vector<char> buffer(176400);
    double dSeconds = 0.0;
    for (auto _ : state) {
        // A new reader per iteration, so opening the file counts as well as decoding it, as in the
        // direct benchmark. It is destroyed before the file manager closes.
        OggStreamReader reader(&files);
        if (!reader.Open("music.ogg")) {
            state.SkipWithError("the Ogg file does not open");
            break;
        }
        uint32_t n = 0;
        while ((n = reader.Read(buffer.data(), static_cast<uint32_t>(buffer.size()))) > 0) dSeconds += n / 176400.0;
    }
    state.counters["x_realtime"] = benchmark::Counter(dSeconds, benchmark::Counter::kIsRate);
    files.Close();
    files.Cleanup();
}
BENCHMARK(BM_OggThroughEngineFiles)->Unit(benchmark::kMillisecond);

void BM_OggLibvorbisfileDirect(benchmark::State& state)
{
    OggFile& file = Ogg();
    std::vector<char> buffer(176400);
    double dSeconds = 0.0;
    for (auto _ : state) {
        OggVorbis_File vf;
        if (ov_fopen(file.m_path.c_str(), &vf) != 0) {
            state.SkipWithError("libvorbisfile cannot open the file");
            break;
        }
        int iStream = 0;
        for (;;) {
            // The same requests as the engine's reader: a whole buffer, filled by repeated reads.
            size_t uiDone = 0;
            while (uiDone < buffer.size()) {
                // The arguments 0, 2, 1 ask for little-endian signed 16-bit samples. ov_read may
                // return far less than requested, hence the loop. Zero means the end and a
                // negative value an error; both leave only the inner loop, so data already
                // gathered is still counted.
                const long n =
                    ov_read(&vf, buffer.data() + uiDone, static_cast<int>(buffer.size() - uiDone), 0, 2, 1, &iStream);
                if (n <= 0) break;
                uiDone += static_cast<size_t>(n);
            }
            // A short last buffer does not end the file by itself. Half a second left over gives
            // 88200 bytes and adds 0.5; the next round gathers nothing and stops here.
            if (uiDone == 0) break;
            dSeconds += uiDone / 176400.0;
        }
        ov_clear(&vf);
    }
    state.counters["x_realtime"] = benchmark::Counter(dSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OggLibvorbisfileDirect)->Unit(benchmark::kMillisecond);

// From locking a buffer to the mixer taking its first frame on SDL's output
// (the dummy driver when headless; its period is SDL's, 512 frames).
void BM_LockToAudible(benchmark::State& state)
{
    int32_t iResult = 0;
    auto device = VnHostSoundDevice::Create(VnHostSoundOutput::SDL, &iResult);
    if (!device) {
        state.SkipWithError("no SDL audio output");
        return;
    }
    VnHostSoundBufferDesc desc;
    desc.dwFlags = VN_DSBCAPS_CTRLVOLUME;
    desc.format = Format(1, 48000);
    // 4800 mono frames, 100 ms at 48000 Hz. This is much longer than a 512-frame period of about
    // 11 ms, so the mixer gets several turns at the buffer.
    desc.dwBufferBytes = 9600;
    VnHostSoundBuffer* p = nullptr;
    device->CreateSoundBuffer(desc, &p);
    std::unique_ptr<VnHostSoundBuffer> buffer(p);
    for (auto _ : state) {
        // The wait below ends when the count moves away from this value, so it must be read before
        // Play.
        const uint64_t uiBefore = device->GetFramesMixed(p);
        const auto start = std::chrono::steady_clock::now();
        void* pData = nullptr;
        uint32_t uiBytes = 0;
        p->Lock(0, desc.dwBufferBytes, &pData, &uiBytes);
        std::memset(pData, 0x40, uiBytes);
        p->Unlock(pData, uiBytes);
        // The previous iteration left the play position inside the buffer, so it is rewound before
        // each start.
        p->SetCurrentPosition(0);
        p->Play(0);
        while (device->GetFramesMixed(p) == uiBefore) std::this_thread::sleep_for(std::chrono::microseconds(100));
        const auto end = std::chrono::steady_clock::now();
        // Most of the wait is spent asleep, so CPU time would say little. The measured span goes
        // to UseManualTime instead, and the Stop below falls outside it. Polling every 100
        // microseconds limits the precision.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        p->Stop();
    }
}
BENCHMARK(BM_LockToAudible)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_ModuleRender(benchmark::State& state)
{
    // Four channels playing looped samples with slides and volume changes.
    std::vector<uint8_t> bytes(1084, 0);
    // In the MOD layout, byte 950 is the number of song positions and the order table starts at
    // 952. Position 0 plays pattern 0 through the zero fill, and byte 953 makes position 1 play
    // pattern 1.
    bytes[950] = 2;
    bytes[953] = 1;
    std::memcpy(&bytes[1080], "M.K.", 4);
    for (int s = 0; s < 4; ++s) {
        uint8_t* h = &bytes[20 + s * 30];
        // Lengths are big-endian word counts, so 0x10 in the high byte is 4096 words, the 8192
        // bytes appended per sample below. The repeat starts at 0 and covers the first half.
        h[22] = 0x10; // 4096 words
        h[25] = 48;
        h[28] = 0x08; // repeat 2048 words
    }
    std::vector<uint8_t> patterns(2 * 1024, 0);
    const uint16_t periods[] = {428, 381, 339, 320, 285, 254, 226, 214};
    for (int p = 0; p < 2; ++p)
        for (int row = 0; row < 64; ++row)
            for (int ch = 0; ch < 4; ++ch) {
                uint8_t* c = &patterns[p * 1024 + (row * 4 + ch) * 4];
                const uint16_t uiPeriod = periods[(row + ch * 3 + p) % 8];
                const uint8_t uiSample = static_cast<uint8_t>(ch + 1);
                // Effect 10 slides the volume, here down by 2, and effect 1 slides the pitch up.
                // Rows with effect 0 still carry the parameter 0x03, which the format plays as an
                // arpeggio.
                const uint8_t uiEffect = (row % 8 == 4) ? 10 : ((row % 8 == 6) ? 1 : 0);
                // The sample number is split across two bytes around the 12-bit period. Sample 2
                // with period 428 (0x1AC) and effect 10 becomes 01 AC 2A 02.
                c[0] = static_cast<uint8_t>((uiSample & 0xF0) | (uiPeriod >> 8));
                c[1] = static_cast<uint8_t>(uiPeriod);
                c[2] = static_cast<uint8_t>(((uiSample & 0x0F) << 4) | uiEffect);
                c[3] = uiEffect == 10 ? 0x02 : 0x03;
            }
    bytes.insert(bytes.end(), patterns.begin(), patterns.end());
    // Sample data must follow the patterns, in sample order. The values are signed bytes from -100
    // to 99, and the step s + 3 gives each sample its own waveform.
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < 8192; ++i) bytes.push_back(static_cast<uint8_t>(((i * (s + 3)) % 200) - 100));
    VnModulePlayer player;
    if (!player.LoadModuleBytes(bytes.data(), bytes.size(), "bench.mod")) {
        state.SkipWithError("the module does not load");
        return;
    }
    player.InitPlayer(0);
    std::vector<int16_t> out(VnModulePlayer::RATE * 2);
    for (auto _ : state) {
        player.RenderSecond(out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ModuleRender)->Unit(benchmark::kMillisecond);
} // namespace

// A frame of 200 audio instances: each one's scene update on the main thread
// and one pass of the audio thread over the playing list. Half of them play
// looped, attenuated sounds around the listener; the other half wait out of
// range. Time per instance is the frame's time / 200.
class FixedClock : public VnAudioClock
{
public:
    // Time moves only when the benchmark advances m_dNow, so all nodes updated in one frame see
    // the same moment.
    double Now() override { return m_dNow; }
    bool IsPaused() override { return false; }
    bool IsSuspended() override { return false; }
    uint32_t GetFrame() override { return 1; }
    float GetFrameTime() override { return 1.0f / 60.0f; }
    double m_dNow = 1.0;
};

void BM_AudioInstancesFrame(benchmark::State& state)
{
    constexpr int N = 200;
    VnTestTempFolder folder("vn_bench_audio_nodes");
    VnSoundPcm pcm;
    pcm.m_uiRate = 22050;
    VnSoundWriter::AddTone(pcm, {0.5f, 330.0f, 330.0f, 0.4f, 0, 0.0f, 0.0f, 0.0f});
    const std::vector<uint8_t> bytes = VnSoundWriter::WriteWav(pcm);
    std::ofstream(folder.P("loop.wav"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    VnHostClearFolderCache();
    VnFileManager files;
    files.SetDataRoot(folder.Path().c_str());
    VnSetAudioFileManager(&files);
    FixedClock clock;
    {
        // The inner scope ends the manager's life before the clock and the file manager that it
        // uses.
        VnAudioManager manager;
        manager.SetClock(&clock);
        // With the thread off, the RunPass call in the loop does its work on the benchmark's
        // thread, where its CPU time is counted.
        manager.SetThreadEnabled(false);
        manager.UseDevice(VnHostSoundDevice::Create(VnHostSoundOutput::VIRTUAL));
        VnAudioManagerBase::ms_pInstance = &manager;
        manager.Open();
        VnTNodeRef<VnDefAudioNode> def = manager.CreateAudioDef();
        def->m_data.m_uiFlags =
            VN_ADF_PLAY_LOOPED | VN_ADF_ATTENUATE_3D | VN_ADF_TRIGGER_IN_RANGE | VN_ADF_STOP_OUT_OF_RANGE;
        def->m_data.m_fMinVolume = 0.8f;
        def->m_data.m_fMaxVolume = 1.0f;
        def->m_data.m_fMaxRadius = 30.0f;
        def->SetAudioFilename("loop.wav");
        std::vector<VnTNodeRef<VnSgAudioNode>> nodes;
        for (int i = 0; i < N; ++i) {
            VnTNodeRef<VnSgNode> out;
            def->CreateInstance(out, 0, nullptr, nullptr, 1);
            VnTNodeRef<VnSgAudioNode> node(dynamic_cast<VnSgAudioNode*>(out.Get()));
            // Even instances sit at x = 0 to 18, within the radius of 30 around the origin; odd
            // ones sit at 101 to 299, beyond it. That makes 100 of each.
            const float fX = (i % 2) ? 100.0f + static_cast<float>(i) : static_cast<float>(i % 20);
            // Both buffered matrices get the position, so the node is in the right place whichever
            // one is read.
            for (uint32_t b = 0; b < 2; ++b) node->GetWorldMatrixForWrite(b).vTran.Set(fX, 0.0f, 1.0f, 1.0f);
            node->m_runtime.m_uiFlags |= VN_ANF_AUTO_RETRIGGER;
            node->Trigger();
            nodes.push_back(node);
        }
        for (auto _ : state) {
            for (auto& node : nodes) node->Update();
            clock.m_dNow += 1.0 / 60.0;
            manager.RunPass();
        }
        // Has to be read before StopAllPlaying empties the list.
        state.counters["playing"] = static_cast<double>(manager.GetPlayingCount());
        // The factor 1e-6 turns the inverted rate into microseconds: a frame of 100 microseconds
        // over 200 instances reads as 0.5.
        state.counters["us_per_instance"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * N * 1e-6,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        manager.StopAllPlaying();
        nodes.clear();
        manager.Cleanup();
        VnAudioManagerBase::ms_pInstance = nullptr;
    }
    // The global pointer refers to a local object, so it is reset before that object is closed and
    // goes out of scope.
    VnSetAudioFileManager(nullptr);
    files.Close();
    files.Cleanup();
}
BENCHMARK(BM_AudioInstancesFrame)->Unit(benchmark::kMicrosecond);
