#include "schemes/ubi/UbiScheme.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/Console.h"
#include "schemes/multipartition/MpfCore.h"

namespace {

// The IP8855E's fixed page and block: 64 pages of 2048 + 64 bytes.
constexpr uint32_t kIpPagesPerBlock = 64;
constexpr uint32_t kIpBlockBytes = kIp8855ePageBytes * kIpPagesPerBlock;  // 135168

}  // namespace

UbiScheme::UbiScheme(BB_SCHEME_CTOR_PARAMS, const ubi::UbiRow& row)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_row(row) {}

UbiScheme::~UbiScheme() {
    dbgprintf("%s: dtor\n", m_row.className);
    FreeBuffers();
}

void UbiScheme::FreeBuffers() {
    auto release = [this](auto*& p) {
        if (p != nullptr && m_flashapi_p != nullptr) m_flashapi_p->BufferFree(p);
        p = nullptr;
    };
    for (uint32_t*& map : m_dwBlockMap) release(map);
    for (unsigned char*& page : m_pUbiHdrPage) release(page);
    for (unsigned char*& page : m_pBootPage) release(page);
}

UbiContainer::BlankRange UbiScheme::BlankOf(uint32_t p) const {
    UbiContainer::BlankRange r = m_container.Blank(p);
    r.end = std::min(r.end, m_img_blocks);
    r.start = std::min(r.start, r.end);
    return r;
}

bool UbiScheme::GeometrySupported() const {
    if (!m_row.bootPage) return true;
    return m_pages_per_block == kIpPagesPerBlock && m_page_sz_bytes == kIp8855ePageBytes &&
           m_mainarea_sz_bytes == kIp8855eMainBytes;
}

void UbiScheme::Refuse(uint16_t line, const char* text) {
    Report(ERR_ALG_RUNTIME, line, text);
    m_mapped = false;
    if (m_flashapi_p == nullptr) return;
    for (uint32_t b = 0; b < m_img_blocks; ++b) m_flashapi_p->SectorSelectSet(1, b, 0);
    m_flashapi_p->SectorSelectApply();
}

bool UbiScheme::ReadImage(uint64_t offset, unsigned char* dst, uint32_t length) {
    // The host's offsets are 32-bit: bytes past them cannot be delivered.
    if (m_flashapi_p == nullptr || offset > 0xFFFFFFFFu || offset + length > uint64_t{0xFFFFFFFFu} + 1) return false;
    ImagePageInfo info;
    info.beg_data_p = dst;
    info.end_data_p = dst + length - 1;
    return m_flashapi_p->ImageBufGet(static_cast<uint32_t>(offset), &info, length) == length;
}

int UbiScheme::Initialize() {
    dbgprintf("%s::Initialize\n", m_row.className);
    const int rc = BadBlockMgr::Initialize();
    m_mapped = false;
    if (m_row.rule == ubi::PageRule::BlankPage) {
        blankdatacheck = 0;
        currentblocknum = 0;
        dbgprintf("blankdatacheck == %d, currentblocknum == %d\n", 0, 0);
    }
    if (!GeometrySupported()) {
        Refuse(__LINE__, "Page Size is not supported");
        return rc;
    }

    const UbiContainer::Geometry geometry{m_dev_blocks, m_img_blocks, m_dev_word_size == 2};
    m_container.Load([this](uint32_t offset, unsigned char* dst, uint32_t length) {
        return ReadImage(offset, dst, length) ? length : 0u;
    }, geometry);
    dbgprintf("m_num_partitions = %u\n", static_cast<unsigned>(m_container.CountField()));
    if (!m_container.Valid()) {
        // A count of 0 is the image's own statement; anything else is a broken header.
        if (m_container.GetStatus() == UbiContainer::Status::NoPartitions && m_container.CountField() == 0)
            Refuse(__LINE__, "Image Error: Number of Partitions set to 0.");
        else
            Refuse(__LINE__, "Image Error: UBI container header is not valid.");
        return rc;
    }
    for (uint32_t p = 0; p < m_container.Count(); ++p) {
        const UbiContainer::Partition& e = m_container.At(p);
        dbgprintf("ubi: %u, LStart = %u, LSize = %u, PStart = %u, PSize = %u\n", static_cast<unsigned>(p),
                  static_cast<unsigned>(e.lStart), static_cast<unsigned>(e.lSize), static_cast<unsigned>(e.pStart),
                  static_cast<unsigned>(e.pSize));
    }

    if (!LoadEcPages()) return rc;

    const uint64_t mapBytes = uint64_t{m_img_blocks} * sizeof(uint32_t);
    for (uint32_t*& map : m_dwBlockMap) {
        if (map == nullptr && mapBytes <= 0xFFFFFFFFu && m_flashapi_p != nullptr)
            map = static_cast<uint32_t*>(m_flashapi_p->BufferAlloc(static_cast<uint32_t>(mapBytes)));
        if (map == nullptr) {
            Refuse(__LINE__, "Not Enough Available Memory.");
            return rc;
        }
        std::fill(map, map + m_img_blocks, ubi::kNoBlock);
    }
    if (m_row.bootPage) {
        for (unsigned char*& page : m_pBootPage) {
            if (page == nullptr) page = static_cast<unsigned char*>(m_flashapi_p->BufferAlloc(kIp8855ePageBytes));
            if (page == nullptr) {
                Refuse(__LINE__, "Not Enough Available Memory.");
                return rc;
            }
        }
    }

    SelectBlocks();
    m_mapped = true;
    dbgprintf("%s", m_row.loadedLine);
    return rc;
}

bool UbiScheme::LoadEcPages() {
    const uint32_t pageBytes = m_page_sz_bytes;
    const uint32_t blockBytes = m_row.ec == ubi::EcSource::Ip8855e ? kIpBlockBytes : pageBytes * m_pages_per_block;
    for (uint32_t p = 0; p < m_container.Count(); ++p) {
        if (!m_container.At(p).Ubi()) {
            if (m_row.ec != ubi::EcSource::Image) dbgprintf("UBIFSNONE[%u]\n", static_cast<unsigned>(p));
            continue;
        }
        unsigned char*& page = m_pUbiHdrPage[p];
        if (m_row.ec == ubi::EcSource::Image) {
            const uint32_t stride = m_row.ecStride != 0 ? m_row.ecStride : pageBytes;
            const bool fresh = page == nullptr;
            if (fresh && m_flashapi_p != nullptr) page = static_cast<unsigned char*>(m_flashapi_p->BufferAlloc(pageBytes));
            if (page == nullptr) {
                Refuse(__LINE__, "Not Enough Available Memory.");
                return false;
            }
            if (!ReadImage(uint64_t{p + 1} * stride, page, pageBytes)) {
                m_flashapi_p->BufferFree(page);
                page = nullptr;
                Refuse(__LINE__, "Image Error: UBI container header is not valid.");
                return false;
            }
            continue;
        }

        unsigned char imgSeq[4];
        const uint64_t seqOffset = m_container.DataOffset(p, blockBytes) + kUbiImageSeqOffset;
        if (m_row.ec == ubi::EcSource::Humax)
            dbgprintf("UBI[%u]'s PartitionStart = %0llX\n", static_cast<unsigned>(p),
                      static_cast<unsigned long long>(seqOffset - kUbiImageSeqOffset));
        if (!ReadImage(seqOffset, imgSeq, sizeof imgSeq)) {
            Refuse(__LINE__, "Image Error: UBI container header is not valid.");
            return false;
        }
        dbgprintf("UBI[%u]'s img_seq = %02X%02X%02X%02X\n", static_cast<unsigned>(p), imgSeq[0], imgSeq[1], imgSeq[2],
                  imgSeq[3]);
        // Built once: a second Initialize keeps the page.
        if (page != nullptr) continue;
        if (m_flashapi_p != nullptr) page = static_cast<unsigned char*>(m_flashapi_p->BufferAlloc(pageBytes));
        if (page == nullptr) {
            Refuse(__LINE__, "Not Enough Available Memory.");
            return false;
        }
        const UbiEcPageKind kind = m_row.ec == ubi::EcSource::Humax ? UbiEcPageKind::Humax : UbiEcPageKind::Ip8855e;
        if (!BuildUbiEcPage(page, pageBytes, m_mainarea_sz_bytes, imgSeq, kind)) {
            // The page cannot hold the header and its spare code.
            m_flashapi_p->BufferFree(page);
            page = nullptr;
            Refuse(__LINE__, "Page Size is not supported");
            return false;
        }
        if (m_dev_word_size == 2)
            for (uint32_t i = 0; i + 1 < pageBytes; i += 2) std::swap(page[i], page[i + 1]);
    }
    return true;
}

void UbiScheme::SelectBlocks() {
    FlashProgAPI* host = m_flashapi_p;
    if (host == nullptr) return;
    const uint32_t img = m_img_blocks;
    m_bPadAtEnd = 0;
    // The header; the IP8855E also the block after it.
    host->SectorSelectSet(1, 0, 0);
    if (m_row.bootPage) host->SectorSelectSet(1, 1, 0);
    host->SectorSelectApply();

    for (uint32_t p = 0; p < m_container.Count(); ++p) {
        const UbiContainer::Partition& e = m_container.At(p);
        if (!e.Ubi()) continue;
        for (uint32_t b = e.DataFirst(); b < e.DataEnd(); ++b) host->SectorSelectSet(1, b, 1);
        host->SectorSelectApply();
        const uint32_t dwSt = m_container.Blank(p).start;
        uint32_t dwEnd = m_container.Blank(p).end;
        if (m_row.padAtEnd && dwEnd > img) {
            m_bPadAtEnd = 1;
            host->SectorSelectSet(1, 0, 1);
            host->SectorSelectApply();
            dwEnd = img;
        }
        if (dwSt >= img) Report(ERR_ASSERT, __LINE__, "assert failed: dwSt < m_img_blocks");
        if (!m_row.padAtEnd && dwEnd >= img) Report(ERR_ASSERT, __LINE__, "assert failed: dwEnd < m_img_blocks");
        dbgprintf("ubi: %u, dwSt = %u, PSize = %u, LSize = %u, dwEnd = %u\n", static_cast<unsigned>(p),
                  static_cast<unsigned>(dwSt), static_cast<unsigned>(e.pSize), static_cast<unsigned>(e.lSize),
                  static_cast<unsigned>(dwEnd));
        // Nothing past the logical space is switched.
        for (uint32_t b = dwSt; b < std::min(dwEnd, img); ++b) host->SectorSelectSet(1, b, 1);
        host->SectorSelectApply();
    }
    if (m_row.bootPage) {
        host->SectorSelectSet(1, 0, 1);
        host->SectorSelectApply();
        return;  // blocks from the total on stay selected: they have no map entry
    }
    for (uint32_t b = m_container.TotalBlocks(); b < img; ++b) host->SectorSelectSet(1, b, 0);
    host->SectorSelectApply();
}

uint32_t UbiScheme::NumBlocksProgGet() { return m_img_blocks; }

void UbiScheme::BlockNumTranslate(uint32_t blk, uint32_t* phys) {
    if (phys == nullptr) return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = m_mapped && m_dwBlockMap[s] != nullptr && blk < m_img_blocks ? m_dwBlockMap[s][blk] : ubi::kNoBlock;
    if (m_row.rule != ubi::PageRule::BlankPage) return;
    const uint32_t total = m_container.TotalBlocks();
    const bool shown = m_row.bootPage ? blk > 0 && blk < 30 : blk + 10 > total && blk < total;
    if (shown)
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            dbgprintf("skt = %d, blk = %u, actual blk = %u\n", s, static_cast<unsigned>(blk),
                      static_cast<unsigned>(phys[s]));
}

bool UbiScheme::BadBlocksReadNotify() {
    dbgprintf("%s::BadBlocksReadNotify\n", m_row.className);
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop) MapBlocks();
    if (m_row.rule == ubi::PageRule::BlankPage) {
        blankdatacheck = 0;
        currentblocknum = 0;
        dbgprintf("blankdatacheck == %d, currentblocknum == %d\n", 0, 0);
    }
    return stop;
}

void UbiScheme::BuildBootPage(int s, const uint32_t* bad, uint32_t count) {
    BuildIp8855eBootPage(m_pBootPage[s], m_container.At(1).pStart, m_container.At(2).pStart, bad, count);
}

void UbiScheme::MapBlocks() {
    dbgprintf("%s::MapBlocks \n", m_row.className);
    if (!m_mapped) return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t* map = m_dwBlockMap[s];
        uint32_t count = 0;
        const uint32_t* bad = mpf::SortedBadBlocks(*this, s, count);
        if (m_row.bootPage) BuildBootPage(s, bad, count);
        std::fill(map, map + m_img_blocks, ubi::kNoBlock);

        // Data: each partition over the good blocks from its PStart, without a bound (a
        // socket that runs short has failed).
        for (uint32_t p = 0; p < m_container.Count(); ++p) {
            const UbiContainer::Partition& e = m_container.At(p);
            uint32_t inRange = 0;
            for (uint32_t j = 0; j < count; ++j) inRange += bad[j] >= e.pStart && bad[j] < e.PhysEnd() ? 1 : 0;
            if (e.pSize - e.lSize < inRange) mpf::ReportShortage(*this, mpf::FailLine::Skt, p, s);
            dbgprintf("part: %u, logBlock = %u, logEnd = %u, PhyBlock = %u, phyEnd = %u\n", static_cast<unsigned>(p),
                      static_cast<unsigned>(e.DataFirst()), static_cast<unsigned>(e.DataEnd()),
                      static_cast<unsigned>(e.pStart), static_cast<unsigned>(e.PhysEnd()));
            if (e.DataEnd() >= m_dev_blocks) Report(ERR_ASSERT, __LINE__, "assert failed: endPart<m_dev_blocks");
            const uint32_t first = e.DataFirst();
            mpf::GoodBlockWalk(bad, count, e.pStart, e.pStart + e.lSize - 1, ~uint64_t{0},
                               [&](uint32_t k, uint32_t phys, uint64_t) { map[first + (k - e.pStart)] = phys; });
        }
        // Blank blocks: the good blocks of rank LSize on, inside the range only.
        for (uint32_t p = 0; p < m_container.Count(); ++p) {
            const UbiContainer::Partition& e = m_container.At(p);
            if (!e.Ubi()) continue;
            const UbiContainer::BlankRange r = BlankOf(p);
            dbgprintf("ubi: %u, dwSt = %u, dwNextSt = %u\n", static_cast<unsigned>(p),
                      static_cast<unsigned>(m_container.Blank(p).start), static_cast<unsigned>(m_container.Blank(p).end));
            for (uint32_t b = r.start; b < r.end; ++b) {
                const uint32_t phys = mpf::NthGoodBlock(bad, count, e.pStart, e.lSize + (b - r.start), uint64_t{e.PhysEnd()} - 1);
                if (phys == ubi::kNoBlock)
                    dbgprintf("m_dwBlockMap[%d][%u] = %d\n", s, static_cast<unsigned>(b), -1);
                map[b] = phys;
            }
        }
        if (m_bPadAtEnd != 0) map[0] = count == 0 ? m_dev_blocks - 1 : ubi::kNoBlock;
        if (m_row.bootPage) map[0] = 0;
    }
}

bool UbiScheme::ImagePageBlank(const unsigned char* page) const {
    return std::all_of(page, page + m_page_sz_bytes, [](unsigned char c) { return c == 0xFF; });
}

void UbiScheme::PageDataGet(uint32_t blk, uint32_t page, DATA_MODE_E& mode, unsigned char** data,
                            ImagePageInfo& win) {
    mode = DATA_MODE_GANG;
    BadBlockMgr::PageDataGet(blk, page, mode, data, win);
    if (data == nullptr || data[0] == nullptr || !m_mapped) return;
    auto none = [&] {
        mode = DATA_MODE_GANG;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    };
    // Per socket: the page, or nothing where the socket has no block. Pages built here go
    // per socket on every path, so that a streamed job can take them too (the stream holds
    // only the image's own pages for all sockets at once).
    auto perSocket = [&](unsigned char* ec, uint32_t mapped) {
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            data[s] = ec;
            if (m_dwBlockMap[s][mapped] == ubi::kNoBlock) {
                data[s] = nullptr;
                dbgprintf("Skip to program on skt %d: block_num == %u && page_num == %u\n", s,
                          static_cast<unsigned>(blk), static_cast<unsigned>(page));
            }
        }
    };
    const uint32_t real = m_container.RealBlocks();
    const uint32_t total = m_container.TotalBlocks();

    if (m_row.bootPage && blk == 0) {
        if (page != 0) return none();
        mode = DATA_MODE_SET;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            data[s] = m_pBootPage[s];
            dbgprintf("zero block : block_num == %u && page_num == %u on Skt = %d\n", static_cast<unsigned>(blk),
                      static_cast<unsigned>(page), s);
        }
        return;
    }

    if (m_row.rule == ubi::PageRule::EcInPageZero) {
        if (blk == 0) {
            // Switched on only for the pad: the EC page of the range that reached the end.
            for (uint32_t p = 0; p < m_container.Count(); ++p) {
                if (!m_container.At(p).Ubi() || !BlankOf(p).Contains(m_img_blocks - 1)) continue;
                if (page != 0) return none();
                return perSocket(m_pUbiHdrPage[p], 0);
            }
            return;
        }
        if (blk < real || blk > total) return;
        for (uint32_t p = 0; p < m_container.Count(); ++p) {
            if (!m_container.At(p).Ubi() || !BlankOf(p).Contains(blk)) continue;
            if (page != 0) return none();
            return perSocket(m_pUbiHdrPage[p], blk);
        }
        return;
    }

    // The blank-page rule.
    if (blk < real) {
        const int p = m_container.DataPartitionOf(blk);
        if (p < 0 || !m_container.At(static_cast<uint32_t>(p)).Ubi()) return;
        if (currentblocknum != blk) {
            blankdatacheck = 0;
            currentblocknum = 0;
        }
        if (page == 0 && ImagePageBlank(data[0])) {
            perSocket(m_pUbiHdrPage[p], blk);
            blankdatacheck = 1;
            currentblocknum = blk;
        }
        if (blankdatacheck == 1 && currentblocknum == blk && page != 0) none();
        return;
    }
    if (blk > total) return;
    for (uint32_t p = 0; p < m_container.Count(); ++p) {
        if (!m_container.At(p).Ubi() || !BlankOf(p).Contains(blk)) continue;
        if (page != 0 || !ImagePageBlank(data[0])) return none();
        return perSocket(m_pUbiHdrPage[p], blk);
    }
}
