// Allocation failures while an interface record is made. The global
// allocator of this test program is replaced by one that can be told to fail
// the next allocation of one size; unarmed it is plain malloc/free.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "TestSupport.h"
#include "VovConnection.h"
#include "VovInterface.h"
#include "VovSession.h"
#include "ZepLink.h"

#include "FailingNew.h"

// A record whose connection or session cannot be made is not added: the
// create reports 0xF022, the registry and the file stay as they were, and
// the next create works.
TEST(RecordAllocation, PartsThatCannotBeMadeGiveMemoryError) {
    zeptest::TempDir dir;
    ASSERT_EQ(0u, SetXmlFilePath(dir.path().c_str()));
    ST_INTERFACE_XML_DATA s;
    memset(&s, 0, sizeof s);
    strcpy(s.PortName, "/dev/null");
    uint32_t com1 = RegistryGetInterfaceHandle("COM1");
    ASSERT_NE(0u, com1);
    const std::string before = zeptest::ReadFile(dir.file("ZEP.XML"));

    const struct {
        const char* part;
        size_t size;
    } kParts[] = {{"connection", sizeof(CVovConnection)}, {"session", sizeof(CVovSession)}};
    for (const auto& c : kParts) {
        ASSERT_NE(sizeof(CVovInterface), c.size) << c.part;
        uint32_t h = 0x1234;
        g_failSize.store(c.size);
        uint32_t rc = 0;
        EXPECT_NO_THROW(rc = RegistryCreateInterface(&h, "NEW", 1, &s, 1, 1)) << c.part;
        g_failSize.store(0);
        EXPECT_EQ(0xF022u, rc) << c.part;
        EXPECT_EQ(0x1234u, h) << c.part;
        EXPECT_EQ(0u, RegistryGetInterfaceHandle("NEW")) << c.part;
        EXPECT_EQ(1u, RegistryGetInterfaceHandleList(nullptr, 0)) << c.part;
        EXPECT_EQ(com1, RegistryGetDefaultInterfaceHandle()) << c.part;
        EXPECT_EQ(before, zeptest::ReadFile(dir.file("ZEP.XML"))) << c.part;
    }
    uint32_t h = 0;
    ASSERT_EQ(0u, FP3_CreateInterface(&h, "NEW", 1, &s));
    EXPECT_EQ(SlotToHandle(1), h);
    EXPECT_EQ(h, RegistryGetDefaultInterfaceHandle());
}
