#pragma once
// The image-paging interface (AlgImagePaging), the 64-bit parameter interface (Alg64)
// and their combination with FlashAlg (FlashAlg64), from which the NAND engine
// derives. The host holds the KLAlgorithm view of a FlashAlg64 and reaches the
// image-paging operations through the AlgImagePaging view of the same object.
#include <cstdint>

#include "include/AlgorithmTypes.h"
#include "include/FlashAlg.h"
#include "include/ImagePageInfo.h"

struct DEVSECTORGROUPS;
struct DEVPARMS_64;

// Header path and lines the FlashAlg64 defaults report.
namespace FlashAlg64Default {
inline constexpr const char* kHeader = "include/FlashAlg64.h";
inline constexpr uint16_t kPowerUp = 27;
inline constexpr uint16_t kPowerDown = 33;
inline constexpr uint16_t kIDCheck = 39;
inline constexpr uint16_t kBlankCheck = 46;
inline constexpr uint16_t kErase = 53;
inline constexpr uint16_t kProgram = 60;
inline constexpr uint16_t kProtect = 67;
inline constexpr uint16_t kVerify = 74;
inline constexpr uint16_t kRead = 81;
inline constexpr uint16_t kVerifySecProt = 90;
inline constexpr uint16_t kReadSecProt = 96;
inline constexpr uint16_t kEraseBlock = 108;
inline constexpr uint16_t kProgramBlock = 116;
inline constexpr uint16_t kProtectBlock = 124;
inline constexpr uint16_t kFunction1 = 133;
inline constexpr uint16_t kFunction2 = 142;
inline constexpr uint16_t kFunction3 = 151;
inline constexpr uint16_t kOp1 = 160;
inline constexpr uint16_t kOp2 = 169;
inline constexpr uint16_t kOp3 = 178;
}  // namespace FlashAlg64Default

class AlgImagePaging : public AlgorithmTypes {
public:
    // Slot order.
    virtual ~AlgImagePaging() = default;
    virtual int Program(ImagePageInfo& info) = 0;
    virtual int Verify(ImagePageInfo& info) = 0;
    virtual int VerifySecProt() = 0;
    virtual int Read(ImagePageInfo& info) = 0;
    // Clears *out when out is given; answers true for ALG_SUPPORT_IMAGE_PAGING only.
    virtual bool IsSupported(ALG_SUPPORT_QUERY_E query, void** out);
};

class Alg64 {
public:
    Alg64(DEVSECTORGROUPS* groups, DEVPARMS_64* parms64) : m_devSectorGroups_p(groups), m_devParms64_p(parms64) {}
    Alg64(const Alg64&) = delete;
    Alg64& operator=(const Alg64&) = delete;

    // Slot order.
    virtual DEVSECTORGROUPS* GetDevSectorGroups();
    virtual DEVPARMS_64* GetDevParms64();
    virtual ~Alg64() = default;

protected:
    DEVSECTORGROUPS* m_devSectorGroups_p;
    DEVPARMS_64* m_devParms64_p;
};

class FlashAlg64 : public AlgImagePaging, public FlashAlg, public Alg64 {
public:
    // With the sector table (the DEVSECTORGROUPS and DEVPARMS_64 pointers null).
    FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, AlgorithmTypes::ALGO_TYPE_E type);
    // With sector groups and the 64-bit record (the DEVSECTORS pointer null).
    FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, DEVPARMS_64* parms64,
               AlgorithmTypes::ALGO_TYPE_E type);
    ~FlashAlg64() override = default;

    // The argument-less Program, Verify and Read stay FlashAlg's.
    using FlashAlg::Program;
    using FlashAlg::Read;
    using FlashAlg::Verify;

    // FlashAlg slots with this header's defaults.
    void PowerUp() override;
    void PowerDown() override;
    int IDCheck() override;
    int BlankCheck() override;
    int Erase() override;
    int Protect() override;
    int Function1(void* arg, int n) override;
    int Function2(void* arg, int n) override;
    int Function3(void* arg, int n) override;
    int Op1(void* arg, int n) override;
    int Op2(void* arg, int n) override;
    int Op3(void* arg, int n) override;
    int EraseBlock(int block) override;
    int ProgramBlock(int block) override;
    int ProtectBlock(int block) override;

    // AlgImagePaging slots.
    int Program(ImagePageInfo& info) override;
    int Verify(ImagePageInfo& info) override;
    int VerifySecProt() override;
    int Read(ImagePageInfo& info) override;
    // Appended slot.
    virtual int ReadSecProt();
};

// The image-paging view of the algorithm the host holds; null when it has none.
AlgImagePaging* ImagePagingView(KLAlgorithm* alg);
