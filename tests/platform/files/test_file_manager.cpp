// The PC file manager: streams, mixed-case paths under the data root, the
// authoring prefix, loose files, folders, confinement of writes and deletes,
// and folder watches with their listeners.
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/xml/VnStream.h"
#include "platform/files/VnFileStream.h"
#include "tests/platform/test_file_fixture.h"
#include "tests/support/host/VnTestFileFaults.h"
#include "tests/support/host/VnTestScopedEnv.h"

using vnfiletest::FileFixture;

namespace
{
TEST_F(FileFixture, StreamsReadWriteSeekAndTell)
{
    std::unique_ptr<VnStream> out(m_files.OpenWrite("Saves\\..\\notes.txt"));
    ASSERT_TRUE(out);
    EXPECT_STREQ(out->GetName().GetCStr(), "Saves\\..\\notes.txt"); // the name is the path as given
    size_t uiDone = 0;
    EXPECT_EQ(out->Write(5, "Hello", &uiDone), 1);
    EXPECT_EQ(uiDone, 5u);
    // A formatted text longer than any fixed first buffer is written whole.
    const std::string longText(3000, 'x');
    EXPECT_EQ(out->Printf("%s|%d", longText.c_str(), 42), 3003);
    out.reset();
    EXPECT_EQ(ReadAll(P("notes.txt")), "Hello" + longText + "|42");

    std::unique_ptr<VnStream> in(m_files.OpenRead("NOTES.TXT", 0));
    ASSERT_TRUE(in);
    EXPECT_EQ(in->GetSize(), 3008);
    char ac[8] = {};
    EXPECT_EQ(in->Read(5, ac, &uiDone), 1);
    EXPECT_STREQ(ac, "Hello");
    EXPECT_EQ(in->Tell(), 5);
    EXPECT_EQ(in->Seek(3006), 1);
    EXPECT_EQ(in->GetChar(), '4');
    EXPECT_EQ(in->StepBack(), 1);
    EXPECT_EQ(in->GetChar(), '4');
    EXPECT_EQ(in->Read(8, ac, &uiDone), 1); // fewer bytes at the end of the file
    EXPECT_EQ(uiDone, 1u);
    EXPECT_EQ(in->GetChar(), -1);
    EXPECT_EQ(in->Write(1, "x", &uiDone), 0); // opened for reading
    EXPECT_EQ(in->Seek(-1), 0);

    VnFileStream invalid(-1, "none");
    EXPECT_EQ(invalid.GetSize(), int64_t(0xFFFFFFFF));
    EXPECT_EQ(invalid.GetChar(), -1);
}

// A read that fails part-way is a failure, not the end of the file: the bytes before it are not handed on as the
// whole. A file cut short under its reader is its end.
TEST_F(FileFixture, AReadFailingPartWayFailsWhereTheEndOfTheFileStopsShort)
{
    Write("save.xml", "Hello world");
    const struct
    {
        const char* pcWhat;
        int iErrno;
        int iResult;
        size_t uiRead;
    } cases[] = {{"a failing read after 5 bytes", EIO, 0, 0}, {"the file ending after 5 bytes", 0, 1, 5}};
    for (const auto& c : cases) {
        std::unique_ptr<VnStream> in(m_files.OpenRead("save.xml", 0));
        ASSERT_TRUE(in) << c.pcWhat;
        VnTestFileFaults faults;
        faults.FailReadsAfter(5, c.iErrno);
        char ac[16] = {};
        size_t uiRead = 99;
        EXPECT_EQ(in->Read(11, ac, &uiRead), c.iResult) << c.pcWhat;
        EXPECT_EQ(uiRead, c.uiRead) << c.pcWhat;
    }
}

TEST_F(FileFixture, MixedCasePathsOpenUnderTheDataRoot)
{
    MakeFolder("Data");
    MakeFolder("Data/Common");
    MakeFolder("Data/Common/WorkSpace");
    Write("Data/Common/WorkSpace/Cutscene_FE_01.Vvw", "ws");
    MakeFolder("levels");
    Write("levels/x.vpc", "lv");

    const char* const paths[] = {
        "Data\\Common\\WorkSpace\\Cutscene_FE_01.Vvw",
        "Data/Common/Workspace/cutscene_fe_01.vvw",
        "DATA\\\\COMMON\\workspace\\.\\CUTSCENE_FE_01.VVW",
        "data\\common\\x\\..\\workspace\\Cutscene_FE_01.Vvw",
    };
    for (const char* pc : paths) {
        EXPECT_EQ(m_files.FileExists(pc), 1) << pc;
        std::unique_ptr<VnStream> s(m_files.OpenRead(pc, 0));
        ASSERT_TRUE(s) << pc;
        EXPECT_EQ(s->GetChar(), 'w');
    }
    // The authoring machine's prefix is removed in either spelling.
    for (const char* pc : {"Z:\\CorvaneImage\\WIP\\levels\\x.vpc", "z:/corvaneimage/wip/Levels/X.vpc"}) {
        std::unique_ptr<VnStream> s(m_files.OpenRead(pc, 0));
        ASSERT_TRUE(s) << pc;
        EXPECT_STREQ(s->GetName().GetCStr(), std::strchr(pc, '\\') ? "levels\\x.vpc" : "levels/x.vpc");
    }
    EXPECT_EQ(m_files.FileExists("Data\\Common\\WorkSpace\\missing.vvw"), 0);
    EXPECT_EQ(m_files.OpenRead("Data\\Common\\WorkSpace", 0), nullptr); // a folder is no file
    EXPECT_EQ(m_files.FileExists("Data\\Common\\WorkSpace"), 1);
    const std::string tooLong(600, 'a');
    EXPECT_EQ(m_files.OpenRead(tooLong.c_str(), 0), nullptr);

    // Without loose files only packs answer, unless the disk is forced.
    m_files.SetLooseFiles(false);
    EXPECT_EQ(m_files.FileExists("levels\\x.vpc"), 0);
    EXPECT_EQ(m_files.OpenRead("levels\\x.vpc", 0), nullptr);
    std::unique_ptr<VnStream> forced(m_files.OpenRead("levels\\x.vpc", 1));
    EXPECT_TRUE(forced);
}

TEST_F(FileFixture, FoldersAreCreatedListedAndDeleted)
{
    EXPECT_EQ(m_files.CreateFolders("Saves\\Slot1\\Deep"), 1);
    EXPECT_EQ(VnHostGetPathKind(P("Saves/Slot1/Deep").c_str()), VN_HOST_PATH_FOLDER);
    EXPECT_EQ(m_files.CreateFolders("saves\\slot1\\Deep"), 1); // exists already, any case
    Write("Saves/Slot1/a.sav", "1");
    Write("Saves/Slot1/b.sav", "2");
    // A saved file where a folder is asked for: no folder is made through it, the file is kept, and the caller is
    // told it has no folder.
    EXPECT_EQ(m_files.CreateFolders("Saves\\Slot1\\a.sav"), 0);
    EXPECT_EQ(m_files.CreateFolders("Saves\\Slot1\\a.sav\\Deeper"), 0);
    EXPECT_EQ(ReadAll(P("Saves/Slot1/a.sav")), "1");
    ASSERT_EQ(::chmod(P("Saves/Slot1/b.sav").c_str(), 0444), 0);

    Vn_TArray<VnFileFindData> list;
    ASSERT_EQ(m_files.ListFolder("saves\\SLOT1", list), 1);
    ASSERT_EQ(list.GetCount(), 3u);
    int iFolders = 0, iReadOnly = 0;
    for (const VnFileFindData& d : list) {
        iFolders += d.m_iIsFolder;
        iReadOnly += d.m_iReadOnly;
        EXPECT_EQ(d.m_folder.GetCStr()[d.m_folder.GetLength() - 1], '\\');
    }
    EXPECT_EQ(iFolders, 1);
    EXPECT_EQ(iReadOnly, 1);
    Vn_TArray<VnFileFindData> none;
    EXPECT_EQ(m_files.ListFolder("NoSuchFolder", none), 0);

    VnFileFindHandle find;
    ASSERT_EQ(m_files.FindFirst(find, "Saves\\Slot1"), 1);
    int iSeen = 1;
    while (m_files.FindNext(find)) ++iSeen;
    EXPECT_EQ(iSeen, 3);
    EXPECT_EQ(m_files.FindClose(find), 1);
    EXPECT_FALSE(find.IsValid());
    EXPECT_EQ(m_files.FindClose(find), 0);
    EXPECT_EQ(m_files.FindFirst(find, "Saves\\Slot1\\Deep"), 0); // empty folder: no handle
    EXPECT_FALSE(find.IsValid());

    EXPECT_EQ(m_files.DeleteFile("saves\\slot1\\A.SAV"), 1);
    EXPECT_EQ(m_files.FileExists("Saves\\Slot1\\a.sav"), 0);
    EXPECT_EQ(m_files.DeleteFile("Saves\\Slot1\\Deep"), 0); // a folder is not deleted as a file
    EXPECT_EQ(m_files.DeleteFolderTree("saves"), 1);
    EXPECT_EQ(VnHostGetPathKind(P("Saves").c_str()), VN_HOST_PATH_NONE);
}

TEST_F(FileFixture, WritesCreatesAndDeletesStayInsideThePermittedFolders)
{
    const std::string outside = MakeOutsideFolder();
    std::ofstream(outside + "/victim.txt") << "keep";
    // An outside folder reached through a link inside the data root.
    ASSERT_EQ(::symlink(outside.c_str(), P("link").c_str()), 0);
    MakeFolder("Tree");
    ASSERT_EQ(::symlink(outside.c_str(), P("Tree/escape").c_str()), 0);
    Write("Tree/file", "x");

    VnTestLogCapture log;
    const std::string up = "..\\" + outside.substr(outside.rfind('/') + 1) + "\\victim.txt";
    EXPECT_EQ(m_files.OpenWrite(up.c_str()), nullptr);
    EXPECT_EQ(m_files.DeleteFile(up.c_str()), 0);
    EXPECT_EQ(m_files.CreateFolders("..\\..\\vn_never_created"), 0);
    EXPECT_EQ(m_files.DeleteFolderTree(""), 0); // the data root itself
    EXPECT_EQ(m_files.DeleteFolderTree(".."), 0);
    EXPECT_EQ(m_files.DeleteFolderTree("link"), 0); // a link is never followed
    EXPECT_TRUE(log.Contains("OpenWrite refused"));
    EXPECT_TRUE(log.Contains("DeleteFolderTree refused"));

    EXPECT_EQ(m_files.DeleteFolderTree("tree"), 1);
    EXPECT_EQ(ReadAll(outside + "/victim.txt"), "keep");
    EXPECT_EQ(VnHostGetPathKind(P("link").c_str()), VN_HOST_PATH_FOLDER);

    // With no data root, absolute paths reach the disk as they are: only the
    // user's folders are permitted then (saved games live there).
    ASSERT_EQ(::setenv("XDG_DATA_HOME", outside.c_str(), 1), 0);
    VnString local;
    ASSERT_EQ(m_files.GetLocalAppDataFolder(local), 1);
    EXPECT_STREQ(local.GetCStr(), outside.c_str());
    m_files.SetDataRoot("");
    EXPECT_EQ(m_files.CreateFolders((outside + "/Corvane").c_str()), 1);
    std::unique_ptr<VnStream> s(m_files.OpenWrite((outside + "/Corvane/slot.sav").c_str()));
    EXPECT_TRUE(s);
    EXPECT_EQ(m_files.OpenWrite((m_root + "/elsewhere.txt").c_str()), nullptr);
    EXPECT_EQ(m_files.OpenWrite("/etc/vn_never_written"), nullptr);
    ::unsetenv("XDG_DATA_HOME");

    // The user's configuration folder is the other one permitted.
    VnTestTempFolder config("vn_config");
    ASSERT_FALSE(config.Path().empty());
    VnTestScopedEnv configHome("XDG_CONFIG_HOME", config.Path());
    VnString roaming;
    ASSERT_EQ(m_files.GetAppDataFolder(roaming), 1);
    EXPECT_STREQ(roaming.GetCStr(), config.Path().c_str());
    std::unique_ptr<VnStream> options(m_files.OpenWrite((config.Path() + "/options.xml").c_str()));
    EXPECT_TRUE(options);
}

// The shader code cache keeps its paths ("Data/ShaderCache/...", any case or separator) but lives in the
// folder given, so that nothing of it lands in the data tree; without one it stays under the data root.
TEST_F(FileFixture, ShaderCachePathsLeadToTheirOwnFolder)
{
    const std::string cache = MakeOutsideFolder() + "/Corvane/ShaderCache";
    m_files.SetShaderCacheFolder(cache.c_str());
    EXPECT_EQ(m_files.CreateFolders("Data/ShaderCache"), 1);
    {
        std::unique_ptr<VnStream> s(m_files.OpenWrite("data\\shadercache\\pcd3dshader_1_GQ3_vs"));
        ASSERT_TRUE(s);
        s->Write(2, "ok", nullptr);
    }
    EXPECT_EQ(ReadAll(cache + "/pcd3dshader_1_GQ3_vs"), "ok");
    EXPECT_EQ(VnHostGetPathKind(P("Data").c_str()), VN_HOST_PATH_NONE);
    // Only the prefix as a whole leads there; a path may not climb out of the cache either.
    EXPECT_EQ(m_files.CreateFolders("Data/ShaderCacheOther"), 1);
    EXPECT_EQ(VnHostGetPathKind(P("Data/ShaderCacheOther").c_str()), VN_HOST_PATH_FOLDER);
    VnTestLogCapture log;
    EXPECT_EQ(m_files.OpenWrite("Data/ShaderCache/../../../../escape.txt"), nullptr);
    m_files.SetShaderCacheFolder("");
    EXPECT_EQ(m_files.CreateFolders("Data/ShaderCache"), 1);
    EXPECT_EQ(VnHostGetPathKind(P("Data/ShaderCache").c_str()), VN_HOST_PATH_FOLDER);

    // Outside the data root and the user's folders, the cache's own folder may be made, and no folder whose name
    // merely begins with it.
    m_files.SetDataRoot("");
    const std::string own = m_outside + "/Own/ShaderCache";
    m_files.SetShaderCacheFolder(own.c_str());
    EXPECT_EQ(m_files.CreateFolders(own.c_str()), 1);
    EXPECT_EQ(VnHostGetPathKind(own.c_str()), VN_HOST_PATH_FOLDER);
    EXPECT_EQ(m_files.CreateFolders((own + "Other").c_str()), 0);
    EXPECT_EQ(VnHostGetPathKind((own + "Other").c_str()), VN_HOST_PATH_NONE);
}

// inotify queues an event before the write returns, so each Update sees the
// writes made before it without any wait.
TEST_F(FileFixture, FileListenersCountOnceAfterTheLastChangeFolderListenersEveryUpdate)
{
    MakeFolder("Shaders");
    Write("Shaders/Water.fx", "v1");
    VnFileWatchListener* pFile = m_files.WatchFile("shaders\\water.FX");
    VnFileWatchListener* pFolder = m_files.WatchFolder("SHADERS");
    ASSERT_TRUE(pFile && pFolder);
    EXPECT_EQ(m_files.GetWatchCount(), 1u); // one folder, one watch
    const uint32_t uiFile0 = pFile->GetChangeCount();
    const uint32_t uiFolder0 = pFolder->GetChangeCount();

    // Quiet updates report nothing, not even the first ones.
    for (int i = 0; i < 3; ++i) m_files.Update();
    EXPECT_EQ(pFile->GetChangeCount(), uiFile0);
    EXPECT_EQ(pFolder->GetChangeCount(), uiFolder0);

    // Changed in two consecutive updates, then quiet.
    Write("Shaders/Water.fx", "v2");
    m_files.Update();
    EXPECT_EQ(pFile->GetChangeCount(), uiFile0);
    EXPECT_EQ(pFolder->GetChangeCount(), uiFolder0 + 1);
    Write("Shaders/Water.fx", "v3");
    m_files.Update();
    EXPECT_EQ(pFile->GetChangeCount(), uiFile0); // postponed
    EXPECT_EQ(pFolder->GetChangeCount(), uiFolder0 + 2);
    m_files.Update();
    EXPECT_EQ(pFile->GetChangeCount(), uiFile0 + 1); // one update after the last change
    EXPECT_EQ(pFolder->GetChangeCount(), uiFolder0 + 2);
    m_files.Update();
    EXPECT_EQ(pFile->GetChangeCount(), uiFile0 + 1);

    // Another file of the folder moves only the folder listener.
    Write("Shaders/Other.fx", "x");
    m_files.Update();
    m_files.Update();
    EXPECT_EQ(pFile->GetChangeCount(), uiFile0 + 1);
    EXPECT_EQ(pFolder->GetChangeCount(), uiFolder0 + 3);

    // A change in a watched folder drops its cached listing: a rename to
    // another case resolves at once, with no failed open first.
    char acHost[VN_PATH_BUFFER_SIZE];
    ASSERT_TRUE(m_files.MakeHostPath("shaders\\other.FX", acHost));
    EXPECT_EQ(std::string(acHost), P("Shaders/Other.fx"));
    ASSERT_EQ(::rename(P("Shaders/Other.fx").c_str(), P("Shaders/OTHER.FX").c_str()), 0);
    m_files.Update();
    ASSERT_TRUE(m_files.MakeHostPath("shaders\\other.fx", acHost));
    EXPECT_EQ(std::string(acHost), P("Shaders/OTHER.FX"));

    // The watch closes with its last listener; a folder that cannot be watched never reports.
    m_files.RemoveWatch(pFile);
    EXPECT_EQ(m_files.GetWatchCount(), 1u);
    m_files.RemoveWatch(pFolder);
    EXPECT_EQ(m_files.GetWatchCount(), 0u);
    VnFileWatchListener* pNone = m_files.WatchFolder("NoSuchFolder");
    const uint32_t uiNone = pNone->GetChangeCount();
    m_files.Update();
    m_files.Update();
    EXPECT_EQ(pNone->GetChangeCount(), uiNone);
}
} // namespace
