#pragma once
// Replacement from a reserved area with a relocation table: every bad block of a socket
// gets its own replacement block from the reserved area, logical blocks listed bad are
// written to their replacements, and the last page of block 0 carries the socket's "NR"
// table followed by the image's bytes of that page and the scheme's ECC.
//
// A replacement is the rank-th block of the counting area that is not listed bad, where
// rank counts the listed blocks up to the bad block itself; downward it is counted from
// the area's end - 1, upward from its start.
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "bbm/SocketPages.h"

class RelocTableScheme : public BadBlockMgr {
public:
    // Logical block -> the block itself, or the replacement of its first list entry on
    // each socket. A socket failed at power-up gets no block (0xFFFFFFFF) for its listed
    // blocks; any other result at or past the device end is error 40.
    void BlockNumTranslate(uint32_t blk, uint32_t* phys) override;
    virtual void BlockNumTranslate(uint32_t blk, uint32_t* phys, uint32_t start);
    // The smaller of the image blocks and the blocks below the reserved ones.
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    // Image pages; the last page of block 0 is each socket's table page.
    void PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                     ImagePageInfo& win) override;
    void PageDataGetRead(uint32_t blk, uint32_t page, unsigned char*& data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;

    uint32_t ReservedBlocks() const { return m_dwRsvBlocks; }
    // Socket s's replacement of list entry j; 0xFFFFFFFF when there is none.
    uint32_t Replacement(int s, uint32_t j) const;
    // Socket s's table page as built at power-up (before the image bytes and ECC are
    // added); null for a socket failed at power-up or before any power-up.
    const unsigned char* TablePage(int s) const;

    // The rank iteration: where the bad block `bad` of an ascending-or-not list of n
    // blocks goes, counted down from end - 1 or up from start. 0xFFFFFFFF when the walk
    // leaves the block numbers.
    static uint32_t RankReplacement(const BadBlkTable* list, uint32_t n, uint32_t bad, bool downward,
                                    uint32_t start, uint32_t end);

protected:
    RelocTableScheme(BB_SCHEME_CTOR_PARAMS, const char* file);
    ~RelocTableScheme() override;

    // Shared steps of Initialize, after the scheme's own settings. The large-page check:
    // 64 spare bytes and 2048 main bytes, else error 553.
    void LargePageRequire();
    // The reserved-block count setting: required, at most the device's blocks, and its
    // table region must fit below the main bytes. Each failure is error 553.
    void ReservedCountRead(const char* name);
    // The counting area [lo, hi) must lie within [NumBlocksProgGet(), device end], else
    // error 553 "the value of '<name>' is over range!". True when it does; false without
    // a report after an earlier setting error.
    bool CountingAreaCheck(const char* name, int64_t lo, int64_t hi);
    // Deselects the last m_dwRsvBlocks device blocks in kind 1 and takes the buffers,
    // unless a setting error came first.
    void ReservedAreaSetUp();
    // Returns every buffer to the host.
    void Release();

    // The scheme's ECC over its table page of page bytes.
    virtual void TableEccAdd(unsigned char* page) = 0;
    // Pages of block 0 before the table page that are left unwritten.
    virtual bool LeftErased(uint32_t page) const { (void)page; return false; }
    // Before the per-socket pass of BadBlocksReadNotify; true when the host asked to stop.
    virtual bool BeforeTables() { return false; }
    // Before each socket's count check.
    virtual void SocketCountNote(int s) { (void)s; }
    // A word size without a table byte order.
    virtual void WordSizeUnsupported() = 0;
    // What a listed block of a socket failed at power-up translates to: no block.
    virtual uint32_t FailedSocketBlock(uint32_t blk) const { (void)blk; return kNoBlock; }
    // After a socket's replacements are assigned: false fails the socket like the count
    // check (its event-log line and report).
    virtual bool ReplacementsUsable(int s, const uint32_t* repl, uint32_t n) const {
        (void)s, (void)repl, (void)n;
        return true;
    }

    // The limit's failure of socket s with n listed bad blocks: the event-log line and the
    // socket's failure report; stop becomes true when the host answers 0.
    void LimitFail(int s, uint32_t n, bool& stop);
    // Error 553 "the value of '<name>' is over range!"; the settings are then not usable.
    void OverRange(const char* name);
    // The six code bytes e of 512-byte sector q at spare bytes 40 + 6q of the table page,
    // each byte pair exchanged when pairSwap; nothing when the field is past the page.
    void SectorCodePlace(unsigned char* page, uint32_t q, const unsigned char* e, bool pairSwap) const;
    // The 30 boot-ROM parity bytes p at spare bytes 32-61, last first; on a 16-bit device
    // by device word (p28 p29 p26 p27 ...).
    void BootRomParityPlace(unsigned char* page, const unsigned char* p) const;

    const char* m_file;
    uint32_t m_dwRsvBlocks = 0;
    uint32_t m_countStart = 0;  // upward: first block of the counting area
    uint32_t m_countEnd = 0;    // downward: the block above the counting area
    bool m_downward = true;
    bool m_settingsOk = true;   // no setting error in this Initialize

private:
    void SocketFail(int s);
    bool ListedAt(int s, uint32_t blk, uint32_t& j) const;

    uint32_t* m_pdwReplaceBlk[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t m_replaceEntries = 0;
    SocketPages m_pucTablePage;
    bool m_tableBuilt[MAX_SOCKET_NUM] = {false, false, false, false};
    bool m_failed[MAX_SOCKET_NUM] = {false, false, false, false};
};
