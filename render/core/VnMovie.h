// Movie nodes (editor category "Cinema"): the engine's hook for playing video.
// No decoder is part of the engine: a movie instance forwards load, play,
// pause, stop and its per-frame update to a VnMoviePlayer that a video
// subsystem may attach later. Without one, playing a movie triggers the scene
// node named as its play target and stopping it stop-triggers the node named
// as its stop target, and the game goes on.
#pragma once

#include <cstdint>
#include <memory>

#include "core/containers/VnString.h"
#include "core/object/VnChunkHeaderBase.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnSgNode.h"

// Stored sizes kept in the type records.
inline constexpr uint32_t VN_MOVIE_MANAGER_OBJECT_SIZE = 192;
inline constexpr uint32_t VN_DEF_MOVIE_NODE_BASE_IMAGE_SIZE = 256;
inline constexpr uint32_t VN_DEF_MOVIE_NODE_IMAGE_SIZE = 288;
inline constexpr uint32_t VN_DEF_MOVIE_HEADER_IMAGE_SIZE = 104;
inline constexpr uint32_t VN_SG_MOVIE_NODE_BASE_OBJECT_SIZE = 272;
inline constexpr uint32_t VN_SG_MOVIE_NODE_OBJECT_SIZE = 288;

inline constexpr int32_t VN_MOVIE_MANAGER_PRIORITY = -974;

// Movie flags: the first play word of an instance.
enum VnMovieFlag : uint32_t
{
    VN_MOVIE_LOADED = 1u << 0,
    VN_MOVIE_PLAYING = 1u << 9,
    VN_MOVIE_UPDATED = 1u << 12,
    VN_MOVIE_PAUSED = 1u << 14,
};

// The seven play words a definition hands to each of its instances at load.
struct VnMoviePlayWords
{
    uint32_t m_uiFlags = 0;
    uint32_t m_uiWord1 = 0;
    uint32_t m_uiWord2 = 0;
    int32_t m_iFirstFrame = -1;
    float m_fPlayRate = 1.0f;
    uint32_t m_uiWord5 = 0;
    uint32_t m_uiWord6 = 0;
};

// What a player reports for the debug line.
struct VnMovieStatistics
{
    float m_fPlayRate = 0.0f;
    float m_fTime = 0.0f;
    int32_t m_iFrame = 0;
    int32_t m_iLastFrame = 0;
    int32_t m_iSkipCount = 0;
    int64_t m_iLastTime = 0;
    uint32_t m_uiSpare = 0;
};

// The interface a video player offers a movie instance. Nothing in the engine
// creates one; an instance without a player reports "no movie" (0).
class VnMoviePlayer
{
public:
    virtual ~VnMoviePlayer() = default;

    // --- loading and playing ---
    virtual int Load(const VnMoviePlayWords& rWords, const char* pcFileName) = 0;
    virtual int Play() = 0;
    virtual int Pause() = 0;
    virtual int Stop() = 0;

    // --- each frame ---
    // One frame; the player may change the movie flags. 0 when the movie ended.
    virtual int Update(uint32_t& uiMovieFlags) = 0;

    // --- debugging ---
    // 0 when the player keeps none.
    virtual int GetStatistics(VnMovieStatistics& out) = 0;
};

// ---------------------------------------------------------------------------

class VnMovieManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnMovieManager)

public:
    VnMovieManager();
    ~VnMovieManager() override;
    static VnManagerBase* ms_pInstance;
    // The registered singleton, else the one most recently made.
    static VnMovieManager* GetInstance();
    // The m_Enabled base flag of the movie manager; 0 when there is none.
    static int IsMovieEnabled();

    // --- node operations overridden ---
    // The editor category "Cinema"
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    // --- manager operations overridden ---
    // Nothing to open
    int Open() override { return 1; }
};

// ---------------------------------------------------------------------------

class VnSgMovieNode;

class VnDefMovieNodeBase : public VnDefInstanceOf<VnSgMovieNode, VnDefNode>
{
    VN_DECLARE_TYPE(VnDefMovieNodeBase)

public:
    VnDefMovieNodeBase();
    ~VnDefMovieNodeBase() override;

    // --- node operations overridden ---
    // Drops the targets and their names
    void Cleanup() override;

    // --- the movie and its targets ---
    virtual void SetPlayTargetName(const char* pcName);
    virtual void SetStopTargetName(const char* pcName);
    // The movie file; empty on the base definition.
    virtual const char* GetMovieFileName() const { return ""; }

    // The instance node of that name, found once and then held (counted); null
    // when the name is empty or no such node exists.
    VnNodeRef ResolvePlayTarget() { return ResolveTarget(m_playTarget, m_playTargetName); }
    VnNodeRef ResolveStopTarget() { return ResolveTarget(m_stopTarget, m_stopTargetName); }
    const char* GetPlayTargetName() const { return m_playTargetName.GetCStr(); }
    const char* GetStopTargetName() const { return m_stopTargetName.GetCStr(); }

    VnMoviePlayWords m_PlayWords;
    VnString m_text;

private:
    static VnNodeRef ResolveTarget(VnNodeRef& rHeld, const VnString& rName);

    VnNodeRef m_playTarget;
    VnString m_playTargetName;
    VnNodeRef m_stopTarget;
    VnString m_stopTargetName;
};

// The renderer's movie definition: a second set of play words and the file.
class VnDefMovieNode : public VnDefMovieNodeBase
{
    VN_DECLARE_TYPE(VnDefMovieNode)

public:
    // The movie file.
    const VnString& GetFileName() const { return m_FileName; }
    const char* GetMovieFileName() const override { return m_FileName.GetCStr(); }
    void SetMovieFileName(const char* pcName) { m_FileName = pcName; }

    uint32_t m_auiWords[3] = {0, 0, 0};
    int32_t m_iFirstFrame2 = -1;
    float m_fPlayRate2 = 1.0f;
    uint32_t m_auiWords2[2] = {0, 0};

private:
    VnString m_FileName;
};

// A chunk header with no fields of its own: it makes a VnDefMovieNode.
class VnDefMovieHeader : public VnChunkHeaderBase
{
    VN_DECLARE_TYPE(VnDefMovieHeader)

public:
    VnDefMovieHeader();
    // --- chunk-header operations overridden ---
    int CreateDefNode() override;
};

// ---------------------------------------------------------------------------

// The platform-independent movie instance: flags and target triggering.
class VnSgMovieNodeBase : public VnSgNode
{
public:
    // --- node operations overridden ---
    // Marks the frame's update while movies are enabled
    void Update() override;

    // --- loading and playing ---
    // Sets the loaded bit; 1 when the definition names a movie file
    virtual int Load();
    // Triggers the play target unless already playing; 0 while movies are disabled
    virtual int Play();
    // The manager's enabled bit
    virtual int Pause();
    // Clears the playing bit and stop-triggers the stop target; 0 while movies are disabled
    virtual int Stop();
    virtual int IsPlaying() { return (m_PlayWords.m_uiFlags & VN_MOVIE_PLAYING) ? 1 : 0; }

    uint32_t GetMovieFlags() const { return m_PlayWords.m_uiFlags; }
    void SetMovieFlags(uint32_t ui) { m_PlayWords.m_uiFlags = ui; }
    const VnMoviePlayWords& GetPlayWords() const { return m_PlayWords; }
    VnDefMovieNodeBase* GetMovieDefinition() const;

protected:
    uint32_t m_uiWord = 0;
    VnMoviePlayWords m_PlayWords;
};

class VnSgMovieNode : public VnSgMovieNodeBase
{
    VN_DECLARE_TYPE(VnSgMovieNode)

public:
    // --- node operations overridden ---
    // The base's update, then the player's frame; a movie that ended stops
    void Update() override;
    // The player's statistics as one overlay line
    void DebugRender() override;

    // --- loading and playing, through the player ---
    // Takes the definition's play words on first load and hands the file to the player
    int Load() override;
    int Play() override;
    int Pause() override;
    int Stop() override;

    // The node owns the player attached to it (a new one replaces and destroys
    // the old); cleanup destroys it.
    VnMoviePlayer* GetPlayer() const { return m_pPlayer.get(); }
    void SetPlayer(std::unique_ptr<VnMoviePlayer> pPlayer) { m_pPlayer = std::move(pPlayer); }
    void Cleanup() override;

    // The debug line of the statistics (the buffer holds at least 256 bytes).
    static void FormatStatistics(const VnMovieStatistics& rStats, char* pcOut, size_t uiSize);

private:
    std::unique_ptr<VnMoviePlayer> m_pPlayer;
};
