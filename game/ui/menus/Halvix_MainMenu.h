// The main menu: four episode tiles (play when installed, download when
// released, coming soon otherwise) and the options, help, collections and quit
// buttons.
// A playable tile hands its number to the episode menu; a download tile asks,
// then quits with a request to open that episode's page; quit and the back key
// ask whether to quit.
// The mouse picks and clicks the items; the arrow keys (or a pad) step the
// highlight down and up the column as it is drawn and Enter (or the pad's
// select) presses the highlighted item.
#pragma once

#include "game/ui/screens/VnAdventureGame_MenuBase.h"

class Halvix_MainMenu : public VnAdventureGame_MenuBase
{
public:
    enum TileState : int
    {
        TILE_CHECKING = 0,
        TILE_COMING_SOON = 1,
        TILE_DOWNLOAD = 2,
        TILE_DOWNLOADING = 3,
        TILE_PLAY = 4,
    };
    enum : int
    {
        ITEM_OPTIONS = 4,
        ITEM_HELP = 5,
        ITEM_QUIT = 6,
        ITEM_COLLECTIONS = 7,
        ITEM_COUNT = 8,
        TILE_COUNT = 4,
    };

    Halvix_MainMenu();
    ~Halvix_MainMenu() override;

    void Update() override;
    void Setup() override;
    void Release() override;
    void Open() override;
    int Close() override;
    void UpdateOpening() override;
    void UpdateRunning() override;
    void UpdateClosing() override;
    void SetState5() override;
    void OnSelect(int iItem) override;
    void OnButton(int iItem) override;
    void UpdateInput() override;

    void ChooseTile(int iItem);
    void ConfirmDownload();
    void AskQuit();
    bool IsReady() const;
    int GetTileState(int iTile) const { return iTile >= 0 && iTile < TILE_COUNT ? m_aiTileStates[iTile] : -1; }

    int m_aiTileStates[TILE_COUNT] = {};
    int m_iPendingQuestion = 0;
    uint32_t m_uiTitleFrame = 0;
    int m_iDownloadTile = 0;
};
