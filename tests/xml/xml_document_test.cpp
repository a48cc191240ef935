// Building, saving and loading whole documents.
#include <gtest/gtest.h>

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "CMyXML.h"
#include "xml_test_util.h"

using xmltest::LoadText;
using xmltest::Outline;
using xmltest::ReadBytes;
using xmltest::ScratchDir;
using xmltest::WriteBytes;

namespace {

// There is no line break at the end. The writer adds "\r\n" only when an element follows, as
// kSampleBytes shows.
const char kDecl[] = "<?xml version=\"1.0\" encoding=\"iso-8859-9\" ?>";

// The shape of a configuration file, with the odd cases the writer must
// keep: an empty text, an empty element, mixed text and elements, several
// attributes in order, and bytes above 0x7F.
void BuildSample(CMyXML& doc) {
    // Clearing first means a document that already holds a tree ends up with the sample alone.
    doc.Clear();
    // A null parent makes this the document node. Its name "XML" does not show up in the saved
    // bytes, so ZEP is written without indentation.
    CMyXML::CMyNodeComplex* root = doc.AddElement(nullptr, "XML");
    CMyXML::CMyNodeComplex* zep = doc.AddElement(root, "ZEP");
    CMyXML::CMyNodeComplex* dll = doc.AddElement(zep, "DLL");
    doc.AddNode(doc.AddElement(dll, "IsCheckStructVersion"), "TRUE", true);
    // An empty text node and no node at all are both written as "<LogPath></LogPath>", so this
    // node is lost on loading while the bytes stay the same.
    doc.AddNode(doc.AddElement(dll, "LogPath"), "", true);
    doc.AddNode(doc.AddElement(dll, "LogFileSize"), "5000000", true);
    CMyXML::CMyNodeComplex* intf = doc.AddElement(zep, "INTERFACE");
    doc.AddAttribute(intf, "ID", "COM1");
    doc.AddAttribute(intf, "DEFAULT", "TRUE");
    doc.AddNode(doc.AddElement(intf, "PortName"), "\\\\.\\COM1", true);
    doc.AddElement(intf, "Empty");
    // Text beside elements goes on lines of its own, one tab deeper than <Mixed>. An element whose
    // only child is a text, such as PortName, stays on one line.
    CMyXML::CMyNodeComplex* mixed = doc.AddElement(intf, "Mixed");
    doc.AddNode(mixed, "first", true);
    doc.AddNode(doc.AddElement(mixed, "Inner"), "x", true);
    doc.AddNode(mixed, "\xFE\xFF \xDD\xFD", true);
}

// Kept as a literal instead of being built from the tree, so that a change in tabs, line ends or
// attribute order makes the comparison fail. Each level below ZEP adds one tab, and lines end in
// "\r\n". It must be changed together with BuildSample.
const char kSampleBytes[] =
    "<?xml version=\"1.0\" encoding=\"iso-8859-9\" ?>\r\n"
    "<ZEP>\r\n"
    "\t<DLL>\r\n"
    "\t\t<IsCheckStructVersion>TRUE</IsCheckStructVersion>\r\n"
    "\t\t<LogPath></LogPath>\r\n"
    "\t\t<LogFileSize>5000000</LogFileSize>\r\n"
    "\t</DLL>\r\n"
    "\t<INTERFACE ID=\"COM1\" DEFAULT=\"TRUE\">\r\n"
    "\t\t<PortName>\\\\.\\COM1</PortName>\r\n"
    "\t\t<Empty></Empty>\r\n"
    "\t\t<Mixed>\r\n"
    "\t\t\tfirst\r\n"
    "\t\t\t<Inner>x</Inner>\r\n"
    "\t\t\t\xFE\xFF \xDD\xFD\r\n"
    "\t\t</Mixed>\r\n"
    "\t</INTERFACE>\r\n"
    "</ZEP>\r\n";

TEST(XmlDocument, SavedBytesAreExact) {
    CMyXML doc;
    BuildSample(doc);
    std::string bytes;
    ASSERT_TRUE(doc.SaveToString(bytes));
    EXPECT_EQ(bytes, kSampleBytes);

    ScratchDir dir;
    std::string path = dir.File("ZEP.XML");
    // SaveToString above does not use up the document's one file operation, so Save still succeeds
    // here and must write the same bytes.
    ASSERT_TRUE(doc.Save(path.c_str()));
    EXPECT_EQ(ReadBytes(path), kSampleBytes);
}

TEST(XmlDocument, RootWithoutElementsWritesDeclarationOnly) {
    CMyXML doc;
    doc.AddElement(nullptr, "XML");
    std::string bytes;
    ASSERT_TRUE(doc.SaveToString(bytes));
    EXPECT_EQ(bytes, kDecl);
    // A lone text under the root stands right after the declaration.
    doc.AddNode(doc.GetRoot(), "only", true);
    // The string still holds the first result. The match below therefore also shows that
    // SaveToString replaces the contents and does not append.
    ASSERT_TRUE(doc.SaveToString(bytes));
    EXPECT_EQ(bytes, std::string(kDecl) + "only");
}

TEST(XmlDocument, SavedTreeLoadsBackUnchanged) {
    CMyXML doc;
    BuildSample(doc);
    ScratchDir dir;
    std::string path = dir.File("round.xml");
    ASSERT_TRUE(doc.Save(path.c_str()));
    CMyXML loaded;
    CMyXML::CMyString last;
    // The second argument receives the last opening tag read. In the sample that is "<Inner>", as
    // only texts and end tags come after it.
    ASSERT_TRUE(loaded.Load(path.c_str(), &last));
    EXPECT_STREQ(last.Text(), "<Inner>");
    // The empty LogPath text leaves no node of its own.
    EXPECT_EQ(Outline(loaded),
              "elem[XML]\n"
              "  elem[ZEP]\n"
              "    elem[DLL]\n"
              "      elem[IsCheckStructVersion]\n"
              "        text[TRUE]\n"
              "      elem[LogPath]\n"
              "      elem[LogFileSize]\n"
              "        text[5000000]\n"
              "    elem[INTERFACE] ID=(COM1) DEFAULT=(TRUE)\n"
              "      elem[PortName]\n"
              "        text[\\\\.\\COM1]\n"
              "      elem[Empty]\n"
              "      elem[Mixed]\n"
              "        text[first]\n"
              "        elem[Inner]\n"
              "          text[x]\n"
              "        text[\xFE\xFF \xDD\xFD]\n");

    // Saving what was loaded gives the same bytes again.
    std::string again;
    // LogPath has no child in this tree but had an empty text in the first one, and both must give
    // the same bytes.
    ASSERT_TRUE(loaded.SaveToString(again));
    EXPECT_EQ(again, kSampleBytes);
}

TEST(XmlDocument, ManyChildrenAndAttributesKeepTheirOrder) {
    // Past the lists' first growth step.
    CMyXML doc;
    // The inner call makes the document node, which then becomes the parent of T.
    CMyXML::CMyNodeComplex* top = doc.AddElement(doc.AddElement(nullptr, "XML"), "T");
    for (int i = 0; i < 45; ++i) {
        std::string n = "a" + std::to_string(i);
        // For i = 3 this adds the attribute a3="21", and the next line adds the child <e3>a3</e3>.
        // Names and values differ per index, so a swapped or lost entry shows in the outline.
        doc.AddAttribute(top, n.c_str(), std::to_string(i * 7).c_str());
        doc.AddNode(doc.AddElement(top, ("e" + std::to_string(i)).c_str()), n.c_str(), true);
    }
    std::string bytes;
    ASSERT_TRUE(doc.SaveToString(bytes));
    CMyXML loaded;
    ASSERT_TRUE(LoadText(loaded, bytes));
    // The two outlines can be equal because this tree has no empty texts, which loading would
    // drop.
    EXPECT_EQ(Outline(loaded), Outline(doc));
    // The valid indices are 0 to 44. The first one past the end gives null for attributes and
    // children alike.
    EXPECT_EQ(top->GetAttribute(45), nullptr);
    EXPECT_EQ(top->GetChild(45), nullptr);
}

TEST(XmlDocument, LoadedRootIsNamedXmlWhateverTheTopElement) {
    CMyXML doc;
    ASSERT_TRUE(LoadText(doc, "<?xml version=\"1.0\"?>\r\n<CONFIG a=\"1\"><X>1</X></CONFIG>\r\n"));
    ASSERT_NE(doc.GetRoot(), nullptr);
    EXPECT_STREQ(doc.GetRoot()->GetName(), "XML");
    // The attribute a="1" stays with CONFIG and is not moved up to the document node.
    EXPECT_EQ(doc.GetRoot()->GetAttributeCount(), 0u);
    ASSERT_EQ(doc.GetRoot()->GetChildCount(), 1u);
    EXPECT_STREQ(static_cast<CMyXML::CMyNodeComplex*>(doc.GetRoot()->GetChild(0))->GetName(), "CONFIG");

    // A file that wraps its content in an element named XML keeps it as a
    // child of the document node, and the finder sees through it.
    CMyXML wrapped;
    ASSERT_TRUE(LoadText(wrapped, "<XML><ZEP><DLL></DLL></ZEP></XML>"));
    EXPECT_EQ(Outline(wrapped), "elem[XML]\n  elem[XML]\n    elem[ZEP]\n      elem[DLL]\n");
    CMyXML::CMyFinder finder(&wrapped);
    CMyXML::CMyNodeComplex* zep = finder.FindFirst("ZEP");
    ASSERT_NE(zep, nullptr);
    EXPECT_STREQ(zep->GetParent()->GetName(), "XML");
    // Both candidates are named "XML", so only the pointer comparison proves that the parent is
    // the element from the file and not the document node.
    EXPECT_NE(zep->GetParent(), wrapped.GetRoot());
}

TEST(XmlDocument, FinderWalksInDocumentOrderAndSkipsTexts) {
    CMyXML doc;
    // The walk is depth first: 1 is the outer A, 2 and 3 are nested in it, 4 sits inside C, and 5
    // is a second top element. The text "A" inside B must not be counted.
    ASSERT_TRUE(LoadText(doc,
                         "<A n=\"1\"><B>A</B><A n=\"2\"><A n=\"3\"></A></A><C><A n=\"4\"></A></C></A>"
                         "<A n=\"5\"></A>"));
    CMyXML::CMyFinder finder(&doc);
    std::string order;
    for (CMyXML::CMyNodeComplex* e = finder.FindFirst("A"); e; e = finder.FindNext())
        order += e->GetAttribute(0)->value.Str();
    EXPECT_EQ(order, "12345");
    // Once the walk has run out, the finder stays at null, and a further FindNext is allowed.
    EXPECT_EQ(finder.Current(), nullptr);
    EXPECT_EQ(finder.FindNext(), nullptr);

    // "XML" is the document node's name, which is never a match; a name
    // that occurs only as a text is none either.
    EXPECT_EQ(finder.FindFirst("XML"), nullptr);
    // This replaces the tree under a living finder. FindFirst starts over from the document's
    // present tree, so the same finder can be used again.
    ASSERT_TRUE(LoadText(doc, "<A>ZEP</A>"));
    EXPECT_EQ(finder.FindFirst("ZEP"), nullptr);

    CMyXML empty;
    CMyXML::CMyFinder none(&empty);
    EXPECT_EQ(none.FindFirst("A"), nullptr);
}

TEST(XmlDocument, FindChildLooksAtDirectChildElementsOnly) {
    CMyXML doc;
    // T's children are the text "B", then A, then two B elements. The match must be the third
    // child, neither the text nor the deeper B.
    ASSERT_TRUE(LoadText(doc, "<T>B<A><B>deep</B></A><B>1</B><B>2</B></T>"));
    CMyXML::CMyNode* t = doc.GetRoot()->GetChild(0);
    CMyXML::CMyNode* b = t->FindChild("B");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->GetChild(0)->GetText(), "1");
    EXPECT_EQ(t->FindChild("C"), nullptr);
    // A text node can be asked too and answers null.
    EXPECT_EQ(b->GetChild(0)->FindChild("B"), nullptr);
}

TEST(XmlDocument, AddOperationsPlaceNodes) {
    CMyXML doc;
    EXPECT_EQ(doc.AddNode(nullptr, "text", true), nullptr);  // the document node is an element
    EXPECT_EQ(doc.AddAttribute(nullptr, "a", "b"), nullptr);
    // With false as the last argument AddNode makes an element, and with a null parent that
    // element becomes the document node.
    CMyXML::CMyNode* root = doc.AddNode(nullptr, "XML", false);
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->IsText());
    EXPECT_EQ(doc.GetRoot(), root);
    // A second root replaces the first (which is freed: ASan would see a leak).
    CMyXML::CMyNodeComplex* other = doc.AddElement(nullptr, "XML");
    // From here on root points to a freed node and must not be used.
    EXPECT_EQ(doc.GetRoot(), other);
    EXPECT_EQ(other->GetChildCount(), 0u);
    CMyXML::CMyNode* text = doc.AddNode(other, "t", true);
    EXPECT_TRUE(text->IsText());
    EXPECT_EQ(text->GetParent(), other);
    EXPECT_EQ(text->GetChild(0), nullptr);
    doc.Clear();
    EXPECT_EQ(doc.GetRoot(), nullptr);
    std::string bytes = "unchanged";
    EXPECT_FALSE(doc.SaveToString(bytes));
}

TEST(XmlDocument, DumpShowsTheTree) {
    CMyXML doc;
    ASSERT_TRUE(LoadText(doc, "<A k=\"v\">t<B></B></A>"));
    std::string dump;
    doc.Dump(dump);
    const std::string rule = "--------------------\r\n";
    // An element prints its name, a rule, its children, its attributes and a closing rule. B has
    // neither children nor attributes, so its two rules meet. The last two rules close A and the
    // document node.
    EXPECT_EQ(dump, "XML\r\n" + rule + "A\r\n" + rule + "t\r\nB\r\n" + rule + rule + "k=\"v\"\r\n" + rule +
                        rule);
}

// ---- Files --------------------------------------------------------------------

TEST(XmlDocument, OneDocumentServesOneLoadOrOneSave) {
    ScratchDir dir;
    std::string a = dir.File("a.xml");
    std::string b = dir.File("b.xml");
    WriteBytes(a, "<A>1</A>");

    CMyXML loaded;
    ASSERT_TRUE(loaded.Load(a.c_str()));
    EXPECT_FALSE(loaded.Load(a.c_str()));
    EXPECT_FALSE(loaded.Save(b.c_str()));
    // The length 7 leaves out the terminating NUL. Loading from a buffer is refused as well while
    // the document counts as used by a file.
    EXPECT_FALSE(loaded.LoadFromBuffer("<B></B>", 7));
    EXPECT_NE(loaded.GetRoot(), nullptr);  // a refused call leaves the tree alone
    EXPECT_FALSE(xmltest::FileExistsForTest(b));
    // CloseFile ends that state, so the document can be saved although it was loaded from a file.
    loaded.CloseFile();
    EXPECT_TRUE(loaded.Save(b.c_str()));

    CMyXML saved;
    BuildSample(saved);
    ASSERT_TRUE(saved.Save(b.c_str()));
    // A successful Save uses up the document just as Load does. The refused second call must leave
    // b.xml as the first one wrote it.
    EXPECT_FALSE(saved.Save(b.c_str()));
    EXPECT_FALSE(saved.Load(b.c_str()));
    EXPECT_EQ(ReadBytes(b), kSampleBytes);
}

TEST(XmlDocument, FailedSaveLeavesTheOldFile) {
    ScratchDir dir;
    std::string path = dir.File("ZEP.XML");
    WriteBytes(path, "old contents");

    CMyXML noRoot;
    EXPECT_FALSE(noRoot.Save(path.c_str()));
    EXPECT_EQ(ReadBytes(path), "old contents");

    CMyXML doc;
    BuildSample(doc);
    EXPECT_FALSE(doc.Save(""));
    EXPECT_FALSE(doc.Save(nullptr));
    EXPECT_FALSE(doc.Save((dir.path() + "/missing/ZEP.XML").c_str()));
    // A directory in the way of the rename.
    std::string sub = dir.File("sub");
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    EXPECT_FALSE(doc.Save(sub.c_str()));
    EXPECT_EQ(ReadBytes(path), "old contents");
    // None of the failures marked the document as used.
    EXPECT_TRUE(doc.Save(path.c_str()));
    EXPECT_EQ(ReadBytes(path), kSampleBytes);
}

TEST(XmlDocument, LoadFailuresLeaveNoTreeAndNoFile) {
    ScratchDir dir;
    std::string good = dir.File("good.xml");
    WriteBytes(good, "<A>1</A>");
    std::string bad = dir.File("bad.xml");
    // The end tag does not match, so this file opens and fails only in the parse, unlike the other
    // paths in the list.
    WriteBytes(bad, "<A>1</B>");

    const std::string missing = dir.File("missing.xml");
    const char* paths[] = {"", nullptr, missing.c_str(), dir.path().c_str(), bad.c_str()};
    for (const char* p : paths) {
        SCOPED_TRACE(p ? p : "(null)");
        CMyXML doc;
        // Loading a tree first shows that a failed Load discards the old one, whereas a refused
        // call on a used document keeps it.
        ASSERT_TRUE(LoadText(doc, "<Z></Z>"));
        EXPECT_FALSE(doc.Load(p));
        EXPECT_EQ(doc.GetRoot(), nullptr);
        // No file stayed open: the same document can still load.
        EXPECT_TRUE(doc.Load(good.c_str()));
    }
}

// Makes a file unwritable even for a user who may write any file (the
// immutable flag), and clears the flag again so the file can be removed.
class ImmutableFlag {
public:
    explicit ImmutableFlag(const std::string& path) : path_(path) { set_ = Change(true); }
    ~ImmutableFlag() {
        // Clears the flag only if this object set it. While it is set, the file cannot be deleted.
        if (set_) Change(false);
    }
    bool set() const { return set_; }

private:
    bool Change(bool on) {
        // Read access is enough for these ioctls, and opening for writing would fail on the file
        // that the test has made read-only.
        int fd = open(path_.c_str(), O_RDONLY);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            // Starts from the flags just read and changes one bit, so the file's other flags are
            // kept.
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(fd);
        return ok;
    }
    std::string path_;
    bool set_ = false;
};

TEST(XmlDocument, FileThatMayNotBeWrittenIsNotLoaded) {
    // Must be declared before the ImmutableFlag pointer. Locals are destroyed in reverse order, so
    // the flag is cleared before the directory is removed.
    ScratchDir dir;
    std::string path = dir.File("ro.xml");
    WriteBytes(path, "<A>1</A>");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    std::unique_ptr<ImmutableFlag> immutable;
    // Probes whether the mode bits stop this user. Root can open a 0444 file for writing, and then
    // the immutable flag is needed.
    int fd = open(path.c_str(), O_RDWR);
    if (fd >= 0) {
        close(fd);
        immutable = std::make_unique<ImmutableFlag>(path);
        if (!immutable->set()) GTEST_SKIP() << "no way to make a file unwritable for this user";
    }
    CMyXML doc;
    // Reading would be permitted here. Load fails because it also requires that the file can be
    // written.
    EXPECT_FALSE(doc.Load(path.c_str()));
    EXPECT_EQ(doc.GetRoot(), nullptr);
    // The same bytes load from a writable file.
    std::string rw = dir.File("rw.xml");
    WriteBytes(rw, "<A>1</A>");
    EXPECT_TRUE(doc.Load(rw.c_str()));
}

}  // namespace
