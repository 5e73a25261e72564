// Every registered scheme: its ID, name and file name against the list of all schemes,
// and its construction in the arena beside the engine and the FPGA driver.
#include <algorithm>
#include <map>
#include <set>

#include "BbmFixture.h"

#include "engine/StdNand.h"
#include "nandhw/NANDHardwareAPI.h"

using namespace bbmtest;

namespace {

// The arena neighbours of a scheme: the engine object and the FPGA driver.
constexpr uint32_t kEngineBytes = sizeof(StdNand);
constexpr uint32_t kDriverBytes = sizeof(NANDHardwareAPI);

struct KnownScheme {
    uint32_t id;
    const char* name;
};

// All schemes of the product, by unique ID.
const KnownScheme kAllSchemes[] = {
    {0x0, "None"},
    {0x1, "Skip Bad Blocks"},
    {0x6, "Qualcomm MSM6100 style"},
    {0x9, "Qualcomm MSM6100 EFS style"},
    {0xB, "File System style"},
    {0x10, "Samsung Windows CE style"},
    {0x15, "1000 Logical Block Skip"},
    {0x17, "Thales Navigation Skip"},
    {0x1A, "Qualcomm Multiple Partition style"},
    {0x1C, "Samsung GBBM2_UPCB"},
    {0x21, "Samsung GBBM2"},
    {0x27, "Skip PalmOne"},
    {0x2B, "Qualcomm MSM EFS Skip"},
    {0x33, "Voicemate2"},
    {0x35, "Techsonic Mode4 style"},
    {0x36, "1000 Logical Block Skip 2.0"},
    {0x38, "Qualcomm MSM6280 EFS style"},
    {0x3C, "Skip with Specail Bad Block Mark"},
    {0x41, "Voicemate2"},
    {0x42, "Skip with Partition style"},
    {0x48, "Techsonic Mode5 style"},
    {0x4B, "BBM ZIMG"},
    {0x4C, "Datalight FlashFX Pro 3.0"},
    {0x4D, "Samsung GBBM2.2 For PIA File"},
    {0x54, "Skip with DPS"},
    {0x56, "BroadCom XOR Remapping"},
    {0x58, "Skip_Inventec"},
    {0x5D, "Palm MultiPartition"},
    {0x5E, "Skip with Required Good Blocks"},
    {0x5F, "GBBM v2.2 for SMD Image Format"},
    {0x62, "Skip Bad Blocks for MLC"},
    {0x63, "MTK File Trans format"},
    {0x69, "Marvell File System"},
    {0x6B, "Skip Bad Blocks within PrivateArea"},
    {0x6C, "Monahans BBM"},
    {0x6F, "Samsung PocketMory Filesystem"},
    {0x70, "AMAX GBBM v2.2"},
    {0x72, "X-Loader Skip"},
    {0x73, "Qualcomm Multiple Partition v2.1"},
    {0x74, "Generic Multiple Partition"},
    {0x75, "L5000 Multiple Partition style"},
    {0x76, "Pantech Bad Block Management"},
    {0x78, "Skip with Partition style"},
    {0x7F, "PAN No Map style"},
    {0x81, "NFC MPF"},
    {0x86, "Skip_MX31"},
    {0x88, "Infinion Multiple Partitions style"},
    {0x8A, "Skip bad blocks MLC2"},
    {0x8B, "Skip bad blocks MLC3"},
    {0x8C, "BBM_ReadBack"},
    {0x8D, "TI X-Loader and FFX3.0"},
    {0x8E, "FlashFX Pro 3.0 with MarvelECC"},
    {0x92, "EMP File System for SDKR2A"},
    {0x94, "WSP NAND Training"},
    {0x95, "Skip with Partition style"},
    {0x96, "Magellan Navigation large blocks"},
    {0x98, "BBM ICERA"},
    {0x99, "Multiple Parition Skip for MLC"},
    {0x9A, "Humax Multiple Partition style"},
    {0x9C, "Mixed style Multiple Partition"},
    {0x9D, "MTK NAND FDM 4.5"},
    {0xA0, "Multi-Partition w NFC an BBT"},
    {0xA3, "ADI With HiFFS System"},
    {0xA6, "Skip HCC EFFS"},
    {0xA7, "Harman Multiple Partition V2.1"},
    {0xA9, "PAN No Map Config style"},
    {0xAC, "XSR with ADI solution"},
    {0xAD, "Generic MPF NFC_IMX_ECC & BBT"},
    {0xAE, "Motorola NAND"},
    {0xB0, "Skip bad blocks MLC4"},
    {0xB1, "Skip_MX51"},
    {0xB2, "MTK WCT/SE2/CS5 Style"},
    {0xB5, "Skip with Atmel BBM Largepage"},
    {0xB6, "NComputing L300 0.4"},
    {0xB7, "Skip in Partitions with Table"},
    {0xB8, "Multiple Partition Uboot"},
    {0xB9, "MTK WCT/SE2/CS5 Style V306"},
    {0xBA, "Skip bad blocks MLC5"},
    {0xBE, "Harman Multiple Partition style"},
    {0xC0, "Skip With Monahans ECC"},
    {0xC1, "BCM Rererved Style"},
    {0xC5, "Skip_iMX51_2Kpage"},
    {0xC9, "Monahans with AtmelECC"},
    {0xCB, "Mixed style Multiple Partition"},
    {0xCE, "Datalight FlashFX Pro 3.3"},
    {0xD0, "FlashFX Pro 3.3 with BCM5892"},
    {0xD1, "Block 0 Only"},
    {0xD2, "Datalight FlashFX Pro 4.1"},
    {0xD4, "FlashFX Pro 4.1 with OMAP"},
    {0xD5, "MTK_MTD_MP"},
    {0xD6, "MTK_MTD_MP"},
    {0xD7, "Skip with Partition V21 style"},
    {0xD9, "Qualcomm Multiple Partition style"},
    {0xDA, "HYUNDAI"},
    {0xDB, "QMP with Special BB Mark"},
    {0xDC, "Generic MPF NFC BBT ECC"},
    {0xDD, "Harman Multiple Partition V2 style"},
    {0xDE, "Lexmark RBA style"},
    {0xE1, "Boot Rom"},
    {0xE3, "Skip_SG_BBT"},
    {0xE4, "SKIP OMAP4FX7500"},
    {0xE6, "Monahans with InternalECC"},
    {0xE7, "QMP with BRCM ECC"},
    {0xE8, "MTK WCT/SE2/CS5 Style V310"},
    {0xE9, "Monahans with InternalECC V2"},
    {0xEA, "MPF MECC"},
    {0xEC, "Monahans_FX41_MIX"},
    {0xED, "Skip MPF BTSS"},
    {0xEE, "MTK Android Nand Writer 6516"},
    {0xF0, "BBM ICERA 4bit ECC"},
    {0xF2, "Skip With ReedSolomonECC"},
    {0xF3, "Multi bad block scheme multi partition style"},
    {0xF4, "Skip_SG_BBT_MPF"},
    {0xF7, "Skip BBT"},
    {0xF8, "Monahans with BCH ECC"},
    {0xF9, "Multi bad block scheme multi partition style"},
    {0xFA, "HUMAX UBI Style"},
    {0xFB, "Skip BCH24-EC"},
    {0xFC, "Generic MPF NFC IMX25 BBT"},
    {0xFD, "HUMAX IP8855E Ubi Style"},
    {0xFE, "Skip with Check image ECC"},
    {0x100, "Harman Multiple Partition V3 Qoros"},
    {0x101, "MPF IECC"},
    {0x103, "Skip with mixed ECC"},
    {0x104, "H4XX UBIFS Style"},
    {0x105, "Skip ECC BL"},
    {0x106, "Samsung GBBM2 XSR"},
    {0x107, "Datalight FlashFX Tera"},
    {0x109, "BBM_Visteon"},
    {0x10A, "QMP v2.1 Enhance"},
    {0x10B, "Skip Avaya"},
    {0x10D, "Skip SNS"},
    {0x10E, "Generic MPF IMX27 BBT"},
    {0x110, "Skip SG BBT MPF V2"},
    {0x111, "None_IgnoreBB"},
    {0x113, "RBALGE25"},
    {0x114, "BBM_Visteon_UBI"},
    {0x115, "RBALGE14"},
    {0x116, "Skip With 3 ByteECC"},
    {0x117, "Qualcomm V2.1 FlashFXPro 4"},
    {0x118, "RBALGE22"},
    {0x119, "Generic MPF NFC IMX28 BBT"},
    {0x11A, "UBIFS Multiple Partition Style"},
    {0x11B, "Marvell Multiple Partition style"},
    {0x11C, "MPF - Davinci"},
    {0x11D, "ST Skip Bad Blocks"},
    {0x11E, "BBM_Reserve_BBT"},
    {0x11F, "BBM Mixed MM2012"},
    {0x121, "Generic MPF NFC BBT ECC"},
    {0x122, "Skip MTK8636"},
    {0x123, "Generic MPF NFC BBT ECC"},
    {0x124, "Harman Multiple Partition v4"},
    {0x125, "QMP with Partial OOB Region"},
    {0x126, "Harman Multiple Partition v4.1"},
    {0x127, "Skip With 3ByteSAMECC"},
    {0x128, "MP with MX6 BCH ECC"},
    {0x12A, "QMP v21 En with BB Limitation"},
    {0x12B, "Skip Bad Blocks with ECC"},
    {0x12C, "BBM GXO"},
    {0x12E, "MP BBT with 12BitECC"},
    {0x12F, "Skip SG BBT MPF V2 2PBBT"},
    {0x130, "Generic MPF NFC BBT ECC"},
    {0x131, "Skip BBT With 7ByteECC"},
    {0x132, "Qualcomm Multi PartFormat 2.1"},
};

// The schemes built so far: the registry must hold exactly these. A scheme's issue adds
// its IDs here as it registers them.
const std::set<uint32_t> kBuiltSchemes = {
    0x0, 0x1, 0x17, 0xB5, 0xC0, 0x111, 0x116, 0x12B,
    // skip layouts with special marks, required areas, dropped pages and zones
    0x3C, 0x96, 0x92, 0x58, 0x5E, 0x6B, 0x62, 0x8A, 0xB0, 0xBA, 0x8B, 0x15, 0x36,
    // partitioned skips and the list page
    0x27, 0x5D, 0xD5, 0x54, 0x8C,
    // reserved areas with relocation tables
    0xE1, 0x11E,
    // paired-plane partition table
    0xB7,
    // reserved areas: block map in page 0, boot area without map, HiFFS map blocks
    0xB, 0x7F, 0xA9, 0xD6,
    // the Qualcomm base and the multi-partition core with its copies
    0x6, 0x1A, 0xA7, 0x100, 0x124, 0x126, 0x128, 0x69, 0x88, 0xD9, 0xE7, 0x11B, 0x127,
    // boot/code and EFS layouts
    0x9, 0x38, 0x2B,
    // multi-partition layouts with page and block hooks
    0x99, 0x56, 0x103,
    // Harman, Humax HDR and Visteon layouts
    0xBE, 0xDD, 0x9A, 0x109, 0x114,
    // the v2.1 layout, its registrations and its derivatives
    0x73, 0x10A, 0x125, 0xB6, 0x12A, 0x132,
    // the generic multi-partition layout and its forms; the main-area mark layout
    0x74, 0x72, 0x81, 0xDB,
    // UBI containers
    0x11A, 0x104, 0xFA, 0xFD,
    // multi-partition layouts with a block-map boot page and with the BTSS records
    0x105, 0xED,
    // MTK File Trans and FDM 4.5
    0x63, 0x9D,
    // MTK WCT and its V306 revision
    0xB2, 0xB9,
    // MTK V310 IM files
    0xE8,
    // controller layouts with on-chip bad-block tables
    0xDC,
    // GBBM v2.2
    0x5F, 0x70,
    // GBBM v2.2 for partition-information files and behind an ADI boot area
    0x4D, 0xAC,
    0xDC, 0xA0, 0xFC,
    // the Monahans relocation table and its table-page codes
    0x6C, 0xC9, 0xE6, 0xE9, 0xF8,
    // the MM2012 ARM/DSP boot layout
    0x11F,
    // boot layouts with in-place boot partitions
    0x11C, 0x119,
    // skip layouts with own checks, table pages, a marker block and mid-page marks
    0xFE, 0xE4, 0xFB, 0xEE, 0xF2, 0x122, 0xA6, 0xF7,
    // i.MX31 and i.MX51 boot-area skip layouts
    0x86, 0xB1,
    // Voicemate2 product maps
    0x33, 0x41,
    // i.MX51 2K-page partitions and tables
    0xC5,
    // GBBM2
    0x21,
    // GBBM2 with the PCB blocks in the image, GBBM2 for XSR, the Windows CE remap table
    0x1C, 0x106, 0x10,
    0xAD, 0x10E, 0x121, 0x123, 0x130,
    // U-Boot, MECC and IECC tables over the table core
    0xB8, 0xEA, 0x101,
    // MBBS partitions: fixed, paired and skipped; grouped with BCH-4 tables
    0xF3, 0xF9,
    // partition-skip layouts
    0x42,
    // the PocketMory banks
    0x6F,
    // reserved-block-area tables
    0x113, 0x118, 0x115, 0xC1, 0xDA, 0x94,
    // FlashFX Pro 3.0 block maps and the 4.1 map-page spare areas
    0x4C, 0x8E, 0x8D, 0xD2, 0xD4,
    // FlashFX Pro 3.3 headers
    0xCE, 0xD0, 0x107,
    // composites of a Monahans or QMP v2.1 front and a FlashFX 4.1 sub-device
    0xEC, 0x117,
    0x42, 0x78, 0x95, 0xD7, 0xCB, 0xD1, 0x35, 0x48, 0x10B, 0x10D,
    // the Pantech system block
    0x76,
    // ADI HiFFS
    0xA3,
    0xDE, 0x98, 0xF0, 0xAE, 0x9C,
    // customer tables: ZIMG, L5000, GXO
    0x4B, 0x75, 0x12C,
    // SG bad-block tables
    0xE3, 0xF4, 0x110, 0x12F, 0x11D, 0x131, 0x12E,
};

// File names of the schemes whose class layout is fixed here; the others are checked
// for the common prefix only.
const std::map<uint32_t, const char*> kKnownFiles = {
    {0x5F, "..\\BBMgr_GBBM22_SMDImageFormat"},
    {0x70, "..\\BBMgr_GBBM22_AMAX"},
    {0x4D, "..\\BBMgr_GBBM2_PIA_RFS121"},
    {0xAC, "..\\BBMgr_ADI_XSR"},
    {0x21, "..\\BBMgr_GBBM2"},
    {0x1C, "..\\BBMgr_GBBM2_UPCB"},
    {0x106, "..\\BBMgr_Samsung_GBBM2_XSR"},
    {0x10, "..\\BBMgr_SamMS"},
    {0xB7, "..\\BBMgr_Skip_Partition_Table"},
    {0x0, "..\\BBMgr_None"},
    {0x111, "..\\BBMgr_None_IgnoreBB"},
    {0x3C, "..\\BBMgr_Skip_BBMark"},
    {0x96, "..\\BBMgr_Magellan_Nav_Skip"},
    {0x92, "..\\BBMgr_EMP_SDKR2A"},
    {0x58, "..\\BBMgr_Skip_Inventec"},
    {0x5E, "..\\BBMgr_Skip_RGB"},
    {0x6B, "..\\BBMgr_Skip_PrivateArea"},
    {0x62, "..\\BBMgr_Skip_MLC"},
    {0x8a, "..\\BBMgr_Skip_MLC2"},
    {0xb0, "..\\BBMgr_Skip_MLC4"},
    {0xba, "..\\BBMgr_Skip_MLC5"},
    {0x8b, "..\\BBMgr_Skip_MLC3"},
    {0x15, "..\\BBMgr_1000_Logical_Block_Skip"},
    {0x36, "..\\BBMgr_1000_Logical_Block_Skip_2"},
    {0x27, "..\\BBMgr_Skip_PalmOne"},
    {0x5D, "..\\BBMgr_Palm_MultiPartition"},
    {0xD5, "..\\BBMgr_MTK_MTD_MP"},
    {0x54, "..\\BBMgr_Skip_DPS"},
    {0x8C, "..\\BBMgr_ReadBack"},
    {0xE1, "..\\BBMgr_BootRom"},
    {0x11E, "..\\BBMgr_Reserve_BBT"},
    {0x6C, "..\\BBMgr_Monahans"},
    {0xC9, "..\\BBMgr_Monahans_AtmelECC"},
    {0xE6, "..\\BBMgr_Monahans_InternalECC"},
    {0xE9, "..\\BBMgr_Monahans_InternalECC_V2"},
    {0xF8, "..\\BBMgr_Monahans_with_BCH_ECC"},
    {0x11F, "..\\BBMgr_Mixed_MM2012"},
    {0xB, "..\\BBMgr_FS"},
    {0x7F, "..\\BBMgr_PAN_No_Map"},
    {0xA9, "..\\BBMgr_PAN_No_Map_Config"},
    {0xD6, "..\\BBMgr_TD_HIFFS"},
    {0x6, "..\\BBMgr_Qualcomm"},
    {0x1A, "..\\BBMgr_QualcommMPF"},
    {0xA7, "..\\BBMgr_HarmanMPF_V21"},
    {0x100, "..\\BBMgr_HarmanMPF_V3"},
    {0x124, "..\\BBMgr_HarmanMPF_V4"},
    {0x126, "..\\BBMgr_HarmanMPF_V41"},
    {0x128, "..\\BBMgr_MP_with_MX6BCH_ECC"},
    {0xDC, "..\\BBMgr_GMPF_NFC_IMX35_BBT"},
    {0xA0, "..\\BBMgr_NFC_GMPF_LinBBT"},
    {0xFC, "..\\BBMgr_GMPF_NFC_IMX25_BBT"},
    {0x11C, "..\\BBMgr_MPF_DaVinci"},
    {0x119, "..\\BBMgr_GMPF_NFC_IMX28_BBT"},
    {0xAD, "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT"},
    {0x10E, "..\\BBMgr_GMPF_NFC_IMX27_BBT"},
    {0x121, "..\\BBMgr_GMPF_Xilinx_ECC_BBT"},
    {0x123, "..\\BBMgr_GMPF_MPC8313_ECC_BBT"},
    {0x130, "..\\BBMgr_GMPF_BCH24_45_ECC_BBT"},
    {0xB8, "..\\BBMgr_MPF_Uboot"},
    {0xEA, "..\\BBMgr_MPF_MECC"},
    {0x101, "..\\BBMgr_MPF_IECC"},
    {0xF3, "..\\BBMgr_MBBS_MPF"},
    {0xF9, "..\\BBMgr_MBBS_MPF_BCH4"},
    {0x69, "..\\BBMgr_Marvell"},
    {0x88, "..\\BBMgr_InfinionMPF"},
    {0xD9, "..\\BBMgr_Skip_MPF_OMAP"},
    {0xE7, "..\\BBMgr_QMPBRCMECC"},
    {0x11B, "..\\BBMgr_MarvellMPF"},
    {0x127, "..\\BBMgr_Skip_With_3ByteSAMECC"},
    {0x9, "..\\BBMgr_QualcommEFS"},
    {0x38, "..\\BBMgr_Qualcomm6280EFS"},
    {0x2B, "..\\BBMgr_QualcommSkipEFS"},
    {0x63, "..\\BBMgr_MTK"},
    {0x9D, "..\\BBMgr_MTK_FDM45"},
    {0xB2, "..\\BBMgr_MTK_WCT"},
    {0xB9, "..\\BBMgr_MTK_WCT_V306"},
    {0xE8, "..\\BBMgr_MTK_WCT_V310"},
    {0x99, "..\\BBMgr_SkipMPF_MLC"},
    {0x56, "..\\BBMgr_BH200_Broadcom"},
    {0x103, "..\\BBMgr_Skip_MixedECC"},
    {0xBE, "..\\BBMgr_HarmanMPF"},
    {0xDD, "..\\BBMgr_HarmanMPF_V2"},
    {0x9A, "..\\BBMgr_HumaxHDRMPF"},
    {0x109, "..\\BBMgr_Visteon"},
    {0x114, "..\\BBMgr_Visteon_UBI"},
    {0x73, "..\\BBMgr_QualcommMPF_21"},
    {0x10A, "..\\BBMgr_QualcommMPF_21_Enhance"},
    {0x125, "..\\BBMgr_QMP_with_Partial_OOB_Region"},
    {0xB6, "..\\BBMgr_NC_L300_04"},
    {0x12A, "..\\BBMgr_QMP_v21_En_with_BB_Limitation"},
    {0x132, "..\\BBMgr_QualcommMultiFormat_21"},
    {0x74, "..\\BBMgr_GenericMPF"},
    {0x72, "..\\BBMgr_X-Loader_Skip"},
    {0x81, "..\\BBMgr_NFC_ECC_Multiple_Partition"},
    {0xDB, "..\\BBMgr_QMPwithSpecialBBM"},
    {0x11A, "..\\BBMgr_UBIFS"},
    {0x104, "..\\BBMgr_H4XX_UBIFS"},
    {0xFA, "..\\BBMgr_HUMAX_UBI"},
    {0xFD, "..\\BBMgr_IP8850E_MICRON_UBI"},
    {0x105, "..\\BBMgr_Skip_ECC_BL"},
    {0xED, "..\\BBMgr_Skip_MPF_BTSS"},
    {0xFE, "..\\BBMgr_Skip_with_Check_image_ECC"},
    {0xE4, "..\\BBMgr_SKIP_OMAP4FX7500"},
    {0xFB, "..\\BBMgr_Skip_BCH24EC"},
    {0xA6, "..\\BBMgr_Skip_HCC_EFFS"},
    {0xF7, "..\\BBMgr_Skip_BBT"},
    {0x86, "..\\BBMgr_Skip_MX31"},
    {0xB1, "..\\BBMgr_Skip_MX51"},
    {0x33, "..\\BBMgr_Voicemate2"},
    {0x41, "..\\BBMgr_Voicemate2_1"},
    {0xC5, "..\\BBMgr_Skip_iMX51_2Kpage"},
    {0x42, "..\\BBMgr_SkipMPF"},
    {0x78, "..\\BBMgr_SkipMPF_OMAP"},
    {0x95, "..\\BBMgr_SkipMPF_No_OMAP"},
    {0xD7, "..\\BBMgr_SkipMPF_V21"},
    {0xCB, "..\\BBMgr_PhoenixSkipType"},
    {0xD1, "..\\BBMgr_Block0OnlyType"},
    {0x35, "..\\BBMgr_MODE4"},
    {0x48, "..\\BBMgr_MODE5"},
    {0x10B, "..\\BBMgr_Skip_Avaya"},
    {0x10D, "..\\BBMgr_Skip_SNS"},
    {0xE3, "..\\BBMgr_SG_BBT"},
    {0xF4, "..\\BBMgr_SG_BBT_MPF"},
    {0x110, "..\\BBMgr_Skip_SG_BBT_MPF_V2"},
    {0x12F, "..\\BBMgr_Skip_SG_BBT_MPF_V2_2PBBT"},
    {0x11D, "..\\BBMgr_ST_SKIP_BBT"},
    {0x131, "..\\BBMgr_SkipWithBBT7ByteECC"},
    {0x12E, "..\\BBMgr_MP_BBT_with_12BitECC"},
    {0xEE, "..\\BBMgr_MTK_Android_NAND_6516"},
    {0xF2, "..\\BBMgr_Skip_With_ReedSolomonECC"},
    {0x122, "..\\BBMgr_Skip_MTK8636"},
    {0xA0, "..\\BBMgr_NFC_GMPF_LinBBT"},
    {0xDC, "..\\BBMgr_GMPF_NFC_IMX35_BBT"},
    {0xFC, "..\\BBMgr_GMPF_NFC_IMX25_BBT"},
    {0xAD, "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT"},
    {0x10E, "..\\BBMgr_GMPF_NFC_IMX27_BBT"},
    {0x121, "..\\BBMgr_GMPF_Xilinx_ECC_BBT"},
    {0x123, "..\\BBMgr_GMPF_MPC8313_ECC_BBT"},
    {0x130, "..\\BBMgr_GMPF_BCH24_45_ECC_BBT"},
    {0x6F, "..\\BBMgr_SAMSUNG_Pocketmory"},
    {0x113, "..\\BBMgr_RBA_LGE25"},
    {0xDE, "..\\BBMgr_Lexmark_RBA"},
    {0x98, "..\\BBMgr_ICERA"},
    {0xF0, "..\\BBMgr_ICERA_4bitECC"},
    {0xAE, "..\\BBMgr_Motorola_NAND"},
    {0x9C, "..\\BBMgr_MixedStyleMPF"},
    {0x118, "..\\BBMgr_RBA_LGE22"},
    {0x115, "..\\BBMgr_RBA_LGE14"},
    {0xC1, "..\\BBMgr_RBA4BCM"},
    {0xDA, "..\\BBMgr_HyundaiTelecom"},
    {0x94, "..\\BBMgr_MTK_WSP"},
    {0x4C, "..\\BBMgr_Datalight_v3"},
    {0x8E, "..\\BBMgr_Datalight_v3_MVECC"},
    {0x8D, "..\\BBMgr_TI_XL_FFX3"},
    {0xCE, "..\\BBMgr_Datalight_v33"},
    {0xD0, "..\\BBMgr_Datalight_v33_BCM5892"},
    {0x107, "..\\BBMgr_Datalight_FlashFX_Tera"},
    {0xEC, "..\\BBMgr_Monahans_FX41_MIX"},
    {0x117, "..\\BBMgr_QualcommMPF_21_FlashFX_Pro_4"},
    {0xD2, "..\\BBMgr_Datalight_v41"},
    {0xD4, "..\\BBMgr_Datalight_v41_OMAP"},
    {0x76, "..\\BBMgr_PantechH9_Skip.cpp"},
    {0xA3, "..\\BBMgr_HiFFS_ADI"},
    {0x4B, "..\\BBMgr_BBM_ZIMG"},
    {0x75, "..\\BBMgr_L5000_MPF_BBT"},
    {0x12C, "..\\BBMgr_BBM_GXO"},
};

struct Entry {
    uint32_t id;
    std::string name;
    std::string file;
    BadBlockMgr::BB_QUERY_FP query;
};

std::vector<Entry> Registered() {
    std::vector<Entry> v;
    for (int i = 0; i < BadBlockMgr::BBSchemeCount(); ++i) {
        BadBlockMgr::BB_QUERY_FP q = BadBlockMgr::BBSchemeAt(i);
        void* name = nullptr;
        void* id = nullptr;
        void* file = nullptr;
        Entry e{0xFFFFFFFF, "", "", q};
        if (q != nullptr && q(BadBlockMgr::BBQ_NAME, &name) && q(BadBlockMgr::BBQ_UNIQUE_ID, &id) &&
            q(BadBlockMgr::BBQ_FILE_NAME, &file)) {
            e.id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(id));
            e.name = name != nullptr ? static_cast<const char*>(name) : "";
            e.file = file != nullptr ? static_cast<const char*>(file) : "";
        }
        v.push_back(e);
    }
    return v;
}

}  // namespace

class AllSchemesTest : public BbmTest {};

TEST_F(AllSchemesTest, TheListHas164SchemesAndTheRegistryHoldsTheBuiltOnes) {
    std::map<uint32_t, std::string> listed;
    for (const auto& k : kAllSchemes) listed[k.id] = k.name;
    EXPECT_EQ(std::size(kAllSchemes), 164u);
    EXPECT_EQ(listed.size(), 164u);
    EXPECT_EQ(listed.rbegin()->first, 0x132u);

    std::map<uint32_t, std::string> registered;
    for (const Entry& e : Registered()) registered[e.id] = e.name;
    // Both ways: every registered scheme is listed and built, under its listed name; every
    // built scheme is registered.
    for (const auto& [id, name] : registered) {
        EXPECT_EQ(listed.count(id), 1u) << "registered, not listed: 0x" << std::hex << id << " " << name;
        EXPECT_EQ(kBuiltSchemes.count(id), 1u) << "registered, not among the built: 0x" << std::hex << id << " "
                                               << name;
        if (listed.count(id) != 0) {
            EXPECT_EQ(name, listed[id]) << "0x" << std::hex << id;
        }
    }
    for (uint32_t id : kBuiltSchemes) {
        EXPECT_EQ(listed.count(id), 1u) << "built, not listed: 0x" << std::hex << id;
        EXPECT_EQ(registered.count(id), 1u) << "built, not registered: 0x" << std::hex << id;
    }
}

TEST_F(AllSchemesTest, EveryRegisteredSchemeIsOneOfTheList) {
    std::map<uint32_t, const char*> names;
    for (const auto& k : kAllSchemes) names[k.id] = k.name;
    const auto entries = Registered();
    ASSERT_GE(entries.size(), 2u);  // at least the two None schemes
    std::set<uint32_t> seen;
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.file);
        auto it = names.find(e.id);
        ASSERT_NE(it, names.end()) << "unknown ID 0x" << std::hex << e.id;
        EXPECT_EQ(e.name, it->second);
        EXPECT_EQ(e.file.rfind("..\\BBMgr_", 0), 0u);
        EXPECT_GT(e.file.size(), 9u);
        auto known = kKnownFiles.find(e.id);
        if (known != kKnownFiles.end()) {
            EXPECT_EQ(e.file, known->second);
        }
        EXPECT_TRUE(seen.insert(e.id).second) << "ID 0x" << std::hex << e.id << " registered twice";
    }
    for (const auto& known : kKnownFiles) EXPECT_EQ(seen.count(known.first), 1u) << known.second;
}

TEST_F(AllSchemesTest, EverySchemeFitsInTheArenaBesideEngineAndDriver) {
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    const int base = theLM_Phapi.ArenaBlocksLive();
    for (const Entry& e : Registered()) {
        SCOPED_TRACE(e.name);
        host.ClearLogs();
        void* engine = theLM_Phapi.AlignedBufGet(kEngineBytes);
        void* driver = theLM_Phapi.AlignedBufGet(kDriverBytes);
        ASSERT_NE(engine, nullptr);
        ASSERT_NE(driver, nullptr);
        BadBlockMgr* scheme = nullptr;
        EXPECT_TRUE(BadBlockMgr::BBSchemeContruct(e.query, &p, &scheme));
        EXPECT_NE(scheme, nullptr);
        EXPECT_EQ(ErrorCount(31), 0u) << "arena: " << theLM_Phapi.ArenaBytesUsed() << " bytes used";
        if (scheme != nullptr) scheme->DeleteObj();
        theLM_Phapi.AlignedBufFree(driver);
        theLM_Phapi.AlignedBufFree(engine);
        EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), base);
    }
    RecordProperty("EngineBytes", static_cast<int>(kEngineBytes));
    RecordProperty("DriverBytes", static_cast<int>(kDriverBytes));
}
