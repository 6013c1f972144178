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

#include "core/containers/VnString.h"
#include "core/log/VnDateTime.h"
#include "core/object/VnAttribute.h"
#include "core/xml/VnXmlParse.h"

class VnStream;
class VnXmlDocument;

// What saving needs of the platform: the clock manager's date and the file
// manager's writable files. The platform installs its implementation at
// start-up; without it a document is saved only to a stream it is given, and
// the date reads as zeros.
class VnXmlDocumentServices
{
public:
    virtual ~VnXmlDocumentServices() = default;
    // The clock manager's date record; 0 when there is no clock manager.
    virtual int GetDate(VnDateTime& out) = 0;
    // A new stream writing the named file, or null.
    virtual VnStream* OpenWrite(const char* pcFileName) = 0;
    // Ends a stream from OpenWrite; iWritten is 0 when the document could not
    // be written whole, so that a file manager writing to a temporary file can
    // keep the previous file instead of replacing it. Returns 1 when the file
    // is saved, 0 when closing it failed (the save then counts as failed).
    virtual int CloseWrite(VnStream* pStream, int iWritten);
};

// The installed services, or null.
VnXmlDocumentServices* VnXmlGetDocumentServices();
// Installs the services (they must outlive their installation); null removes them.
void VnXmlSetDocumentServices(VnXmlDocumentServices* pServices);

// The reader's handler that fills a document: each element becomes a
// VnAttribute under its parent's (a top-level element is the document's root).
class VnXmlDocumentBuilder : public VnXmlParseHandler
{
public:
    explicit VnXmlDocumentBuilder(VnXmlDocument* pDocument) : m_pDocument(pDocument) {}

    int StartElement(VnXmlParseContext* pContext, const char* pcName) override;
    int Text(VnXmlParseContext* pContext, const char* pcText, size_t uiLength) override;

private:
    VnXmlDocument* m_pDocument;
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

    // The reader's message and line of the last failed Load ("" and 0 otherwise).
    const VnString& GetErrorText() const { return m_errorText; }
    int GetErrorLine() const { return m_iErrorLine; }

private:
    bool IsEmpty() const;

    VnString m_fileName;
    VnAttribute m_root;
    VnString m_errorText;
    int m_iErrorLine = 0;
};
