#include "frame/DeviceRecords.h"
#include "include/FlashAlg.h"
#include "include/FlashAlg64.h"
#include "phapi/LM_Phapi.h"
#include "platform/Console.h"

KLAlgorithm::KLAlgorithm(DEVPARMS* parms, DEVPINS* pins)
    : KLAlgorithm(parms, pins, AlgorithmTypes::ALGO_TYPE_BASE, PROG_API_BASIC) {}

KLAlgorithm::KLAlgorithm(DEVPARMS* parms, DEVPINS* pins, AlgorithmTypes::ALGO_TYPE_E type,
                         PROG_API_TYPE_E apiType)
    : m_devParms_p(parms), m_devPins_p(pins), m_algoType(type), m_apiType(apiType) {
    dbgprintf("KLAlgorithm Constructed\n");
}

void KLAlgorithm::ProgApiPtrSet(ProgAPI* api) {
    m_progApi_p = api;
    if (APITypeGet() != PROG_API_FLASH) return;
    // Only a host that really is a FlashProgAPI is handed to the hardware services.
    if (auto* flash = dynamic_cast<FlashProgAPI*>(api); flash != nullptr) LM_Phapi::LMRegisterAPI(flash);
}

void KLAlgorithm::Initialize() {
    if (m_progApi_p == nullptr) return;
    const BusAddr dev = m_progApi_p->DevBaseAddrGet();
    const BusAddr gang = m_progApi_p->GangSktBaseAddrGet();
    for (unsigned i = 0; i < 3; ++i) {
        m_hostValues[2 * i] = dev;
        m_hostValues[2 * i + 1] = gang;
    }
    m_hostValues[6] = m_progApi_p->GangCompareAddrGet();
    m_hostValues[7] = m_progApi_p->GangCompareMaskAddrGet();
    dbgprintf("KLAlgorithm Initialized\n");
}

DEVPARMS* KLAlgorithm::GetDevParms() { return m_devParms_p; }
DEVPINS* KLAlgorithm::GetDevPins() { return m_devPins_p; }
uint32_t KLAlgorithm::AlgoTypeGet() { return m_algoType; }
PROG_API_TYPE_E KLAlgorithm::APITypeGet() { return m_apiType; }

void KLAlgorithm::PowerUp() {
    if (m_progApi_p == nullptr || m_devParms_p == nullptr) return;
    m_progApi_p->Supply1Set(m_devParms_p->supply1, 1);
    m_progApi_p->Supply2Set(m_devParms_p->supply2, 1);
    m_progApi_p->Supply3Set(m_devParms_p->supply3, 1);
}

void KLAlgorithm::PowerDown() {
    if (m_progApi_p == nullptr) return;
    m_progApi_p->Supply1Set(0, 1);
    m_progApi_p->Supply2Set(0, 1);
    m_progApi_p->Supply3Set(0, 1);
}

namespace {

// The class of the full object that carries a virtual destructor; null when the
// algorithm has neither view (then there is nothing that could destroy it safely).
struct Destroyable {
    void* full;                 // start of the full object
    AlgImagePaging* paging;     // one of these two is set
    Alg64* alg64;
};

Destroyable FindFullObject(KLAlgorithm* alg) {
    Destroyable d{dynamic_cast<void*>(alg), dynamic_cast<AlgImagePaging*>(alg), nullptr};
    if (d.paging == nullptr) d.alg64 = dynamic_cast<Alg64*>(alg);
    return d;
}

}  // namespace

void KLAlgorithm::AlgorithmDestruct(KLAlgorithm* alg) {
    if (alg == nullptr) return;
    // The kind is the low half of the answer: the type word's bit 31 (arena) is no kind.
    switch (alg->AlgoTypeGet() & kTypeMask) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
    case 9:
        break;
    default:
        return;
    }
    const bool inArena = (alg->m_algoType & kArenaResident) != 0;
    const Destroyable d = FindFullObject(alg);
    if (d.paging == nullptr && d.alg64 == nullptr) return;
    if (inArena) {
        // Arena memory must never reach delete, whatever the kind.
        dbgprintf("KLAlg Destruct: manual delete from LM_Phapi buffer\n");
        if (d.paging != nullptr)
            d.paging->~AlgImagePaging();
        else
            d.alg64->~Alg64();
        theLM_Phapi.AlignedBufFree(d.full);
        return;
    }
    if (d.paging != nullptr)
        delete d.paging;
    else
        delete d.alg64;
}
