// The engine's in-memory XML document: a file name and one root element. Every
// element is a VnAttribute whose name is the tag and whose value text is the
// element's text. Workspaces, projects, settings, profiles and saved games are
// such documents.
//
// Saved documents are read back by the engine's reader to the same tree: the
// writer escapes the characters the reader decodes (& < > " ' and CR), and it
// refuses, before writing anything, a tree the reader could not give back
// (a name with characters outside the name set, nesting deeper than the
// reader accepts).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/containers/VnString.h"
#include "core/object/VnAttribute.h"
#include "core/xml/VnXmlParse.h"

class VnStream;
class VnXmlDocument;

// Where a load takes its elements and their tags and texts from: blocks of
// many at once instead of one allocation each. A block counts the elements and
// strings alive in it and is freed with the last of them, whenever and wherever
// that one goes (a tag copied out of the tree keeps its block), so the tree
// needs no arena to outlive it.
class VnXmlElementArena
{
public:
    VnXmlElementArena() = default;
    ~VnXmlElementArena();
    VnXmlElementArena(const VnXmlElementArena&) = delete;
    VnXmlElementArena& operator=(const VnXmlElementArena&) = delete;

    // Room for one element of uiSize bytes (8-byte aligned).
    // Inline: every element takes its room here (defined where the arena is used).
    [[gnu::always_inline]] inline void* Take(size_t uiSize);
    // Gives back the room of an element taken from some arena.
    static void Give(void* pElement);
    // Makes out hold uiLength characters of pcText in a block of the arena
    // (a string's block is given back when its last holder lets go of it).
    // Longer texts get blocks of their own from the heap, so that one of them
    // does not leave most of an arena block unused. Inline: a text or a new
    // tag costs little more than the call.
    [[gnu::always_inline]] void SetString(VnString& out, const char* pcText, uint32_t uiLength)
    {
        if (uiLength > LONGEST_STRING) {
            out = VnString(pcText, uiLength);
            return;
        }
        char* pcSlot = TakeSlot((VnString::GetForeignBlockSize(uiLength) + 7) & ~static_cast<size_t>(7));
        out.AssignForeign(pcSlot, CurrentOwner(), pcText, uiLength);
    }
    static constexpr uint32_t LONGEST_STRING = 1024;
    // Sizes the blocks for a text of uiTextBytes: a larger document starts
    // with the block its elements will about fill instead of the small ones.
    void ExpectText(size_t uiTextBytes);
    // The same for a text that may be read past its end up to pcReadable (one
    // in the text being loaded): a short one is copied as one piece of 32 or
    // 64 bytes, without picking the way by its exact length.
    [[gnu::always_inline]] void SetStringFromText(VnString& out, const char* pcText, uint32_t uiLength,
                                                  const char* pcReadable)
    {
        if (uiLength <= 32) {
            if (SetStringWide<32>(out, pcText, uiLength, pcReadable)) return;
        } else if (uiLength <= 64) {
            if (SetStringWide<64>(out, pcText, uiLength, pcReadable)) return;
        }
        SetString(out, pcText, uiLength);
    }

    struct Block;

private:
    // SetStringFromText's copy of WIDTH bytes, when the text and the block
    // both hold as many; false (nothing done) otherwise.
    template <uint32_t WIDTH>
    [[gnu::always_inline]] bool SetStringWide(VnString& out, const char* pcText, uint32_t uiLength,
                                              const char* pcReadable)
    {
        constexpr size_t WIDE_ROOM = VnString::FOREIGN_PREFIX + VnString::HEADER_SIZE + WIDTH + 4; // 56 or 88
        if (pcReadable - pcText < static_cast<ptrdiff_t>(WIDTH) || static_cast<size_t>(m_pcEnd - m_pcNext) < WIDE_ROOM)
            return false;
        char* const pcSlot = m_pcNext;
        m_pcNext += (VnString::GetForeignBlockSize(uiLength) + 7) & ~static_cast<size_t>(7);
        ++m_uiTaken;
        out.AssignForeignShort<WIDTH>(pcSlot, CurrentOwner(), pcText, uiLength);
        return true;
    }

    // uiSlot bytes (a multiple of 8) counted against the current block.
    char* TakeSlot(size_t uiSlot)
    {
        if (static_cast<size_t>(m_pcEnd - m_pcNext) < uiSlot) NewBlock(uiSlot);
        char* pcSlot = m_pcNext;
        m_pcNext += uiSlot;
        ++m_uiTaken;
        return pcSlot;
    }
    void NewBlock(size_t uiSlot);
    void LeaveBlock();
    VnString::ForeignOwner* CurrentOwner() const { return m_pOwner; }

    Block* m_pBlock = nullptr;
    VnString::ForeignOwner* m_pOwner = nullptr; // the current block, as its strings' owner
    char* m_pcNext = nullptr;
    char* m_pcEnd = nullptr;
    size_t m_uiNextBlockSize = 0;
    size_t m_uiBlocks = 0; // small blocks taken so far
    size_t m_uiTaken = 0;  // elements and strings taken from the current block
};

// The reader's handler that fills a document: each element becomes a
// VnAttribute under its parent's (a top-level element is the document's root).
class VnXmlDocumentBuilder final : public VnXmlParseHandler
{
public:
    // A document keeps elements and their texts only: XML attributes are read and dropped. Names are
    // read by their length (each tag is copied once, into the tag table).
    explicit VnXmlDocumentBuilder(VnXmlDocument* pDocument);

    ~VnXmlDocumentBuilder() override;

    int StartElement(VnXmlParseContext* pContext, const char* pcName) override;
    int EndElement(VnXmlParseContext* pContext) override;
    int Text(VnXmlParseContext* pContext, const char* pcText, size_t uiLength) override;
    // Reads the text into the document as VnXmlParseReusingScratch would with
    // this handler, the callbacks above called directly (inlined in the reader).
    int Parse(const char* pcText, size_t uiLength, char* pcScratch, size_t uiScratchSize);
    // Hangs the elements still open (a text that ends inside them, a failed
    // parse) and their gathered children into the tree, and counts the shares
    // of the tags: called before any element of the load can be deleted, and
    // the last step of a load (the builder takes no elements after it).
    void Finish();
    // After a request for memory failed mid-load: deletes every element the load made that is not yet in
    // the tree (with what hangs under it), so that the tree keeps only what it held. Allocates nothing.
    void Discard();

private:
    // The callbacks' work, inline in the reader's steps (defined with them).
    struct DirectCalls;
    [[gnu::always_inline]] inline int Start(VnXmlParseContext* pContext, const char* pcName);
    // Start with the name's length, how far it may be read and whether the element has a parent.
    [[gnu::always_inline]] inline int Open(VnXmlParseContext* pContext, const char* pcName, size_t uiLength,
                                           const char* pcReadable, bool bFromArena);
    [[gnu::always_inline]] inline int End(VnXmlParseContext* pContext);
    // The length of the name at pc when it is the tag guessed for the next
    // child of the innermost open element (0 otherwise); that tag is then the
    // next element's without a further look.
    [[gnu::always_inline]] inline uint32_t GuessNameLength(const unsigned char* pc, const unsigned char* pcEnd);
    // The same for the reader's own contexts: the element that ends is the innermost open one.
    [[gnu::always_inline]] inline void EndInnermost();
    [[gnu::always_inline]] inline int TakeText(VnXmlParseContext* pContext, const char* pcText, size_t uiLength);
    [[gnu::always_inline]] inline int TakeTextInPlace(VnXmlParseContext* pContext, const char* pcText, size_t uiCount,
                                                      const char* pcReadable);

    // A document repeats a few tags many times: each distinct tag is made once
    // and its elements share its text.
    struct TagSlot;
    // Inline in its one caller: every element passes here (defined with it).
    [[gnu::always_inline]] inline TagSlot* SetTag(VnAttribute& element, TagSlot* pGuess, const char* pcName,
                                                  size_t uiLength, const char* pcReadable);
    TagSlot* FindTag(const char* pcName, uint32_t uiChars, const void* pFirst16);

    VnXmlDocument* m_pDocument;
    static constexpr uint32_t TAG_INDEX = 256; // hash entries, a power of two
    static constexpr uint32_t MOST_TAGS = 128; // distinct tags shared by one load
    static constexpr uint32_t PARENT_ROWS = 4; // next-sibling guesses kept apart by the parent's tag
    struct TagSlot
    {
        // Taken slots only: made when a tag first takes the slot.
        union
        {
            VnString tag;
        };
        alignas(16) unsigned char acFirst[16]; // the first sixteen characters, zeros past the tag's end
        uint32_t uiLength;
        // Elements that took the tag since its count was last raised: counted
        // once at the end, not one store each on the same word.
        uint32_t uiShares;
        // The tag that followed this one as the next sibling last time, and
        // that came first under it: documents repeat the same records, so the
        // next tag is as a rule the one seen there before. The next sibling
        // is kept apart by the parent's row (a tag such as Name opens records
        // of several kinds, each followed by its own next tag).
        TagSlot* apNext[PARENT_ROWS];
        TagSlot* pFirstChild;
        uint32_t uiRow; // the row this tag's children keep their next siblings in
        TagSlot() {}
        ~TagSlot() {}
    };
    // Index + 1 of the slot of each hash entry (0: none).
    uint8_t m_auiTagIndex[TAG_INDEX];
    TagSlot m_aTags[MOST_TAGS]; // the first m_uiTagsUsed taken
    uint32_t m_uiTagsUsed = 0;
    // Stands for every tag without a slot (long ones past the table's room, the root's): its length
    // matches no tag, so a guess of it always misses.
    TagSlot m_noTag;
    // The tag that GuessNameLength found for the element about to start (null: none).
    TagSlot* m_pGuessed = nullptr;
    // The tag guessed for the next child of the innermost open element (the
    // one its ppGuess points to), kept at hand: the reader's next step waits
    // on it.
    TagSlot* m_pGuessNow = &m_noTag;
    // Adds the shares taken to the tags' counts.
    void CountShares();
    void CloseOpen();
    VnXmlElementArena m_elements;
    // An element's children are gathered until it ends and then appended at
    // once, so that its child list is sized once instead of regrown.
    // The first is the root, the document's own; the others come from the arena.
    struct OpenElement
    {
        VnAttribute* pElement;
        size_t uiFirstChild; // in m_ppChildren
        TagSlot** ppGuess;   // where the guess of the next child's tag is kept
        uint32_t uiRow;      // its tag's row for its children's next siblings
    };
    // The open elements and the gathered children: in the builder for most
    // documents, on the heap for deeper or wider ones.
    static constexpr size_t INLINE_OPEN = 32;
    static constexpr size_t INLINE_CHILDREN = 256;
    OpenElement* m_pOpen;
    size_t m_uiOpen = 0;
    size_t m_uiOpenCapacity = INLINE_OPEN;
    VnAttribute** m_ppChildren;
    size_t m_uiChildren = 0;
    size_t m_uiChildCapacity = INLINE_CHILDREN;
    std::unique_ptr<OpenElement[]> m_pOpenHeap;
    std::unique_ptr<VnAttribute*[]> m_ppChildrenHeap;
    OpenElement m_aOpenInline[INLINE_OPEN];
    VnAttribute* m_apChildrenInline[INLINE_CHILDREN];
    void GrowOpen();
    void GrowChildren();
    void CloseElement();
    // The lines of the root's children, gathered here and added to the
    // document's list a run at a time (a small document's in one step).
    static constexpr size_t INLINE_LINES = 64;
    size_t m_uiLines = 0;
    int m_aiLines[INLINE_LINES];
    void FlushLines();
};

class VnXmlDocument
{
public:
    VnXmlDocument();
    ~VnXmlDocument();

    VnXmlDocument(const VnXmlDocument&) = delete;
    VnXmlDocument& operator=(const VnXmlDocument&) = delete;

    // Reads the whole stream and parses it into the root. 1 on success; 0 for a
    // null or empty stream, a failed read or a parse error (logged with its
    // line, and kept for GetErrorText / GetErrorLine). A failed load leaves
    // the tree as it was. Loading into a document that holds elements adds the
    // new top element's content to the root and renames it.
    int Load(VnStream* pStream);
    // Writes the header, the date comment, the root's tree and the end comment.
    // Without a stream the file is opened through the installed services by the
    // file name. 1 when everything was written; 0 when nothing could be written,
    // the tree cannot be written faithfully, or a write failed.
    int Save(VnStream* pStream);
    // Deletes every child of the root and empties its name and text.
    void Clear();

    // Writes one element and its subtree with the engine's layout: four blanks
    // of indentation per level, the root at one level. 1 when written, 0 when
    // the tree cannot be written faithfully (nothing written then) or a write failed.
    static int WriteXml(VnStream& stream, const VnAttribute& element);
    // 1 when the element and its subtree can be written so that they read back:
    // logs what stands in the way otherwise.
    static int CanWrite(const VnAttribute& element);
    // Appends text to out with the characters the reader decodes escaped, so
    // that the reader gives back exactly the text.
    static void EscapeText(const char* pcText, size_t uiLength, VnString& out);

    VnAttribute& GetRoot() { return m_root; }
    const VnAttribute& GetRoot() const { return m_root; }
    const VnString& GetFileName() const { return m_fileName; }
    void SetFileName(const char* pcName) { m_fileName = pcName; }

    // The line on which the root's child of that index began in the text it
    // was loaded from (records of workspaces and projects); 0 when unknown.
    int GetRecordLine(uint32_t uiIndex) const;

    // The reader's message and line of the last failed Load ("" and 0 otherwise).
    const VnString& GetErrorText() const { return m_errorText; }
    // Whether the last load was refused because its memory could not be had (the text may be fine).
    bool WasOutOfMemory() const { return m_bOutOfMemory; }
    int GetErrorLine() const { return m_iErrorLine; }

private:
    bool IsEmpty() const;

    VnString m_fileName;
    VnAttribute m_root;
    // Load's steps; a failure to get memory outside the tree's own steps passes to Load.
    int LoadStream(VnStream* pStream);
    VnString m_errorText;
    bool m_bOutOfMemory = false;
    int m_iErrorLine = 0;
    std::vector<int> m_aRecordLines;

    friend class VnXmlDocumentBuilder;
};
