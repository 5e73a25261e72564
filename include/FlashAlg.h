#pragma once
// The root of the algorithm class tree the host calls: KLAlgorithm (host pointer,
// device records, kinds, power) and FlashAlg (the flash operations). The host calls
// the virtual operations by slot, so their order here is fixed; an operation an
// algorithm does not provide reports error 33 with its line in this header.
#include <cstdint>

#include "include/AlgorithmTypes.h"
#include "platform/Bus.h"
#include "platform/FlashProgAPI.h"

struct DEVPARMS;
struct DEVPINS;
struct DEVSECTORS;

// Header path and lines the FlashAlg defaults report.
namespace FlashAlgDefault {
inline constexpr const char* kHeader = "include/FlashAlg.h";
inline constexpr uint16_t kPowerUp = 28;
inline constexpr uint16_t kPowerDown = 34;
inline constexpr uint16_t kIDCheck = 40;
inline constexpr uint16_t kBlankCheck = 47;
inline constexpr uint16_t kErase = 54;
inline constexpr uint16_t kProgram = 61;
inline constexpr uint16_t kProtect = 68;
inline constexpr uint16_t kVerify = 75;
inline constexpr uint16_t kRead = 82;
inline constexpr uint16_t kEraseBlock = 90;
inline constexpr uint16_t kProgramBlock = 98;
inline constexpr uint16_t kProtectBlock = 106;
inline constexpr uint16_t kFunction1 = 115;
inline constexpr uint16_t kFunction2 = 124;
inline constexpr uint16_t kFunction3 = 133;
inline constexpr uint16_t kOp1 = 142;
inline constexpr uint16_t kOp2 = 151;
inline constexpr uint16_t kOp3 = 160;
}  // namespace FlashAlgDefault

class KLAlgorithm {
public:
    // Bit 31 of the type word: the full object lives in the LM_Phapi arena.
    static constexpr uint32_t kArenaResident = 0x80000000u;
    static constexpr uint32_t kTypeMask = 0xFFFFu;
    static constexpr unsigned kHostValues = 8;

    KLAlgorithm(DEVPARMS* parms, DEVPINS* pins);
    KLAlgorithm(DEVPARMS* parms, DEVPINS* pins, AlgorithmTypes::ALGO_TYPE_E type, PROG_API_TYPE_E apiType);
    KLAlgorithm(const KLAlgorithm&) = delete;
    KLAlgorithm& operator=(const KLAlgorithm&) = delete;

    // Slot order.
    virtual void ProgApiPtrSet(ProgAPI* api);
    virtual void Initialize();
    virtual DEVPARMS* GetDevParms();
    virtual DEVPINS* GetDevPins();
    virtual uint32_t AlgoTypeGet();
    virtual PROG_API_TYPE_E APITypeGet();
    virtual void PowerUp();
    virtual void PowerDown();

    // Destroys an algorithm by its kind (nothing for null); an arena object's memory
    // goes back to the arena after its destructor has run.
    static void AlgorithmDestruct(KLAlgorithm* alg);

    // The host values Initialize took (0 .. kHostValues - 1).
    BusAddr HostValueGet(unsigned i) const { return i < kHostValues ? m_hostValues[i] : 0; }
    ProgAPI* ProgApiPtrGet() const { return m_progApi_p; }

protected:
    // Destroyed only through AlgorithmDestruct or a derived class's virtual destructor.
    ~KLAlgorithm() = default;
    void AlgoTypeSet(uint32_t type) { m_algoType = (m_algoType & ~kTypeMask) | (type & kTypeMask); }
    void ArenaResidentSet() { m_algoType |= kArenaResident; }
    uint32_t AlgoTypeWord() const { return m_algoType; }

    ProgAPI* m_progApi_p = nullptr;
    DEVPARMS* m_devParms_p;
    DEVPINS* m_devPins_p;
    uint32_t m_algoType;
    PROG_API_TYPE_E m_apiType;
    // DevBaseAddrGet, GangSktBaseAddrGet three times interleaved, then the gang
    // compare and compare-mask addresses.
    BusAddr m_hostValues[kHostValues] = {};
};

class FlashAlg : public KLAlgorithm {
public:
    FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors);
    // For derived algorithms that name their own kind.
    FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, AlgorithmTypes::ALGO_TYPE_E type);

    void ProgApiPtrSet(ProgAPI* api) override;
    void PowerUp() override;
    void PowerDown() override;

    // Slot order, after KLAlgorithm's.
    virtual int IDCheck();
    virtual int BlankCheck();
    virtual int Erase();
    virtual int Program();
    virtual int Protect();
    virtual int Verify();
    virtual DEVSECTORS* GetDevSectors();
    virtual uint32_t GetNumSectors();
    virtual int Read();
    virtual int Function1(void* arg, int n);
    virtual int Function2(void* arg, int n);
    virtual int Function3(void* arg, int n);
    virtual int Op1(void* arg, int n);
    virtual int Op2(void* arg, int n);
    virtual int Op3(void* arg, int n);
    virtual int EraseBlock(int block);
    virtual int ProgramBlock(int block);
    virtual int ProtectBlock(int block);

    FlashProgAPI* FlashApiGet() const { return m_flashApi_p; }

protected:
    ~FlashAlg() = default;
    // Error 33 (operation not provided) with the line and header, through the host
    // pointer, or the module's error report when no host is set.
    void NotProvided(uint16_t line, const char* header) const;
    // The same, answering the operation's default result.
    int NotProvided(uint16_t line, const char* header, int answer) const;

    FlashProgAPI* m_flashApi_p = nullptr;
    DEVSECTORS* m_devSectors_p;
};
