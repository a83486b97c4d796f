// The streaming XML reader and writer: the reader's edge cases as a table of inputs and element
// sequences, its place saved and restored, the searches, a corpus compared with Python's
// ElementTree, the writer's output against xmllint and read back, and seeded corruptions.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "file/test_filechunck_support.h"
#include "file/test_media_support.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "file/vk_filememory.h"

namespace {

// Indexed by the element type the reader reports, so the order must match the numeric types: 1 is
// a tag, 5 a text, 9 the end.
const char *const kkinds[] = {"none", "tag", "endtag", "attribute", "value", "text", "rawtext", "comment", "cdata", "end"};

// The elements of an open reader as "kind:text" lines, up to the end or the given number of calls.
std::vector<std::string> elements(vk_txml *x, int calls) {
  std::vector<std::string> out;
  for (int i = 0; i < calls; i++) {
    int type = -1;
    const char *text = vk_filechunck_xmlreadelement(x, &type);
    // A refused call gives a null text, which is kept as an empty string because std::string
    // cannot be built from null.
    out.push_back(std::string(kkinds[type]) + ":" + (text ? text : ""));
    // The end is pushed before the loop stops, so a list without "end:" means the call limit ran
    // out first.
    if (type == vk_filechunck_xmltypeend) break;
  }
  return out;
}

// Comparing one newline-separated string instead of two vectors lets gtest show a mismatch as a
// difference by lines.
std::string joined(const std::vector<std::string> &lines) {
  std::string s;
  for (const std::string &l : lines) s += l + "\n";
  return s;
}

class XmlTest : public VkSuiteTest {
 protected:
  // Registers the text as a memory file (the bytes in low memory, exactly as long) and opens it.
  vk_txml *openfrom(const std::string &text) {
    // The fixture holds the only buffer, so just one document can be open through openfrom: a
    // second call would free the bytes under the first.
    bytes.reset(new VkLowBytes(text.data(), text.size()));
    vk_filememory_directinstall("doc.xml", bytes->data(), static_cast<int>(text.size()), vk_filememory_typeconstant);
    vk_txml *x = vk_filechunck_xmlopen("doc.xml", 1, VK_HERE);
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and this method
    // must return the reader.
    EXPECT_NE(x, nullptr);
    return x;
  }
  void closememory(vk_txml *x) {
    // The order goes from user to owner: the reader lets go of the memory file, the registration
    // lets go of the bytes, and only then are they freed.
    vk_filechunck_xmlclose(x);
    vk_filememory_uninstall("doc.xml");
    bytes.reset();
  }
  std::vector<std::string> readall(const std::string &text) {
    vk_txml *x = openfrom(text);
    // The limit keeps a reader that never reports the end from looping forever. "<b/>" has 4 bytes
    // and so gets 10 calls, of which it needs 3; empty input still gets 2.
    std::vector<std::string> out = elements(x, 2 * static_cast<int>(text.size()) + 2);
    closememory(x);
    return out;
  }
  // The elements written through the writer into a disk file, and the file's text.
  static std::string write(const std::string &name, const std::vector<std::pair<int, std::string>> &elements) {
    // Mode 0 opens for writing and mode 1 for reading.
    vk_txml *x = vk_filechunck_xmlopen(name.c_str(), 0, VK_HERE);
    EXPECT_NE(x, nullptr);
    for (const auto &e : elements) vk_filechunck_xmlwriteelement(x, e.first, e.second.c_str());
    // The file is read back only after the close, when the writer has finished with it.
    vk_filechunck_xmlclose(x);
    std::vector<uint8_t> b = vk_testmedia_read(name);
    return std::string(b.begin(), b.end());
  }

  std::unique_ptr<VkLowBytes> bytes;
};

TEST_F(XmlTest, ReaderEdgeCases) {
  // One row: the label shown on failure, the document, and the lines that elements() must return
  // for it.
  struct reading {
    const char *name;
    std::string input;
    std::vector<std::string> elements;
  };
  // 505 characters plus the six of "< bcde" make 511, so the cut falls in the characters after a
  // "<" that proved to be text, not in the plain run before it.
  const std::string x505(505, 'x');
  // Some expectations are easy to misread. Elements still open when the data ends get no end tag:
  // "<a v=3 w=x>" goes from its last value straight to "end:". A comment's text runs up to the
  // ">", so "<!-- note -->" gives " note --", and the CDATA row keeps its "]]" in the same way.
  const reading cases[] = {
      {"attributes and text",
       "<a x=\"1\" y=\"2\">hi</a>",
       {"tag:a", "attribute:x", "value:1", "attribute:y", "value:2", "text:hi", "endtag:a", "end:"}},
      {"empty element", "<b/>", {"tag:b", "endtag:b", "end:"}},
      {"empty element after an attribute", "<b k=\"v\"/>", {"tag:b", "attribute:k", "value:v", "endtag:b", "end:"}},
      {"end tag of another name ends the open element", "<c></d>", {"tag:c", "endtag:c", "end:"}},
      {"text a line at a time, blanks collapsed",
       "<a>one   two\r\n\tthree</a>",
       {"tag:a", "text:one two", "text:three", "endtag:a", "end:"}},
      {"comment", "<!-- note -->", {"comment: note --", "end:"}},
      {"CDATA", "<![CDATA[x<y]]>", {"cdata:x<y]]", "end:"}},
      {"a < inside the text", "<a>1 < 2</a>", {"tag:a", "text:1 < 2", "endtag:a", "end:"}},
      {"a text beginning with a double quote", "<a>\"q\"</a>", {"tag:a", "text:\"q\"", "endtag:a", "end:"}},
      {"blanks inside quotes kept once, a single quote inside double ones dropped",
       "<a v=\"p  q\" w=\"it's\">", {"tag:a", "attribute:v", "value:p q", "attribute:w", "value:its", "end:"}},
      {"single quotes inside a value", "<a v=x'y  z'>", {"tag:a", "attribute:v", "value:xy z", "end:"}},
      {"a single quote where a value begins is text", "<a v='1'>",
       {"tag:a", "attribute:v", "text:'1'>", "end:"}},
      {"unquoted value", "<a v=3 w=x>", {"tag:a", "attribute:v", "value:3", "attribute:w", "value:x", "end:"}},
      {"the five entities decoded",
       "<a v=\"&lt;&amp;&gt;&quot;&apos;\">x &lt; y &amp;&amp; &gt;&unknown;</a>",
       {"tag:a", "attribute:v", "value:<&>\"'", "text:x < y && >&unknown;", "endtag:a", "end:"}},
      {"nested end tags name the open elements",
       "<a>\n  <b>\n    t\n  </x>\n</y>\n",
       {"tag:a", "tag:b", "text:t", "endtag:b", "endtag:a", "end:"}},
      {"end tag of the element after a text, case folded", "<Ab>t</aB>", {"tag:Ab", "text:t", "endtag:Ab", "end:"}},
      {"text cut at 511 characters", "<a>" + std::string(600, 'w') + "</a>",
       {"tag:a", "text:" + std::string(511, 'w'), "endtag:a", "end:"}},
      {"look-ahead text cut at 511 characters", "<a>" + x505 + "< bcdefghij</a>",
       {"tag:a", "text:" + x505 + "< bcde", "endtag:a", "end:"}},
      {"end of the data inside the look-ahead", "<a>t </a", {"tag:a", "text:t ", "end:"}},
      {"nothing", "", {"end:"}},
      {"blanks only", " \n\t\r\n", {"end:"}},
  };
  for (const reading &r : cases) {
    // Adds the row's label to a failure message, as the expectation below is the same line for
    // every row.
    SCOPED_TRACE(r.name);
    EXPECT_EQ(joined(readall(r.input)), joined(r.elements));
  }
}

TEST_F(XmlTest, LongLinesOfWordsComeInPieces) {
  std::string words;
  // 200 times 5 characters is 1000, far more than one text element can hold.
  for (int i = 0; i < 200; i++) words += "word ";
  std::vector<std::string> out = readall("<a>" + words + "</a>");
  // Guards the index arithmetic below: with a shorter list, out.size() - 2 could wrap around.
  ASSERT_GE(out.size(), 4u);
  size_t total = 0;
  // Skips the opening tag and the last two elements, the end tag and the end. Adding 2 to i avoids
  // subtracting from an unsigned size.
  for (size_t i = 1; i + 2 < out.size(); i++) {
    ASSERT_EQ(out[i].rfind("text:", 0), 0u) << out[i];
    // 5 is the length of "text:". A line of words is split at 486 characters or fewer, below the
    // 511 at which the unbroken run in the table above is cut.
    EXPECT_LE(out[i].size() - 5, 486u);
    total += out[i].size() - 5;
  }
  // At most 4 of the 1000 characters may be missing, less than one "word " unit. 996 characters in
  // pieces of up to 486 need at least three pieces, so this also proves the split.
  EXPECT_GE(total, words.size() - 4);
  EXPECT_EQ(out[out.size() - 2], "endtag:a");
}

// The searches below depend on this layout: light comes before both objects, the first object has
// a text after its mesh, and the second has a mesh alone.
const char kdocument[] =
    "<scene name=\"demo\">\n"
    "  <!-- objects -->\n"
    "  <light kind=\"sun\" power=\"3\"/>\n"
    "  <object id=\"1\">\n"
    "    <mesh file=\"cube.msh\"/>\n"
    "    first object\n"
    "  </object>\n"
    "  <object id=\"2\">\n"
    "    <mesh file=\"ball.msh\"/>\n"
    "  </object>\n"
    "</scene>\n";

TEST_F(XmlTest, SavedPlacesAndSearches) {
  vk_txml *x = openfrom(kdocument);
  int type;
  EXPECT_STREQ(vk_filechunck_xmlreadelement(x, &type), "scene");
  // The search ignores case, while the current attribute's name keeps the document's spelling.
  EXPECT_STREQ(vk_filechunck_xmlfindattribute(x, "NAME"), "demo");
  EXPECT_STREQ(vk_filechunck_xmlgetcurrentattribute(x), "name");
  // The children of scene in order: light is passed over, each object found.
  vk_filechunck_xmlpushstate(x);
  EXPECT_EQ(vk_filechunck_xmlfindtag(x, "object"), 1);
  EXPECT_STREQ(vk_filechunck_xmlfindattribute(x, "id"), "1");
  EXPECT_EQ(vk_filechunck_xmlfindtag(x, "mesh"), 1);
  EXPECT_STREQ(vk_filechunck_xmlfindattribute(x, "file"), "cube.msh");
  // Finishes mesh, which is an empty element, so that object is the current tag again and its text
  // can be searched for.
  EXPECT_EQ(vk_filechunck_xmlfindendtag(x), 1);
  EXPECT_STREQ(vk_filechunck_xmlgetcurrenttag(x), "object");
  EXPECT_STREQ(vk_filechunck_xmlfindtext(x), "first object");
  // The failed search has read past the end tag of object. That is why scene is current
  // afterwards, and why the next search for object finds the second one instead of looking inside
  // the first.
  EXPECT_EQ(vk_filechunck_xmlfindtag(x, "mesh"), 0) << "object ends before another mesh";
  EXPECT_STREQ(vk_filechunck_xmlgetcurrenttag(x), "scene");
  EXPECT_EQ(vk_filechunck_xmlfindtag(x, "object"), 1);
  EXPECT_STREQ(vk_filechunck_xmlfindattribute(x, "id"), "2");
  // This search runs through the second object to its end tag. Searches only go forward, so light,
  // which comes earlier in the data, can be reached again only by the pop below.
  EXPECT_EQ(vk_filechunck_xmlfindtag(x, "light"), 0) << "light is no child of object";
  // Back where the search began: the same children again.
  vk_filechunck_xmlpopstate(x);
  // The pop brings back the current tag along with the position.
  EXPECT_STREQ(vk_filechunck_xmlgetcurrenttag(x), "scene");
  EXPECT_EQ(vk_filechunck_xmlfindtag(x, "light"), 1);
  EXPECT_STREQ(vk_filechunck_xmlfindattribute(x, "power"), "3");
  EXPECT_EQ(vk_filechunck_xmlfindtext(x), nullptr) << "a tag comes first";
  // Failed searches still move the reader on: after these two, the next element read is the end.
  EXPECT_EQ(vk_filechunck_xmlfindtag(x, "nothing"), 0);
  EXPECT_EQ(vk_filechunck_xmlfindtag(x, "scene"), 0) << "the data ended";
  vk_filechunck_xmlreadelement(x, &type);
  EXPECT_EQ(type, vk_filechunck_xmltypeend);
  // A pop without a save is reported and changes nothing.
  std::string out = vk_test_capture([&] { vk_filechunck_xmlpopstate(x); });
  EXPECT_NE(out.find("vk_filechunck_xmlpopstate() error: empty saves."), std::string::npos) << out;
  // Saved places left at the close are reported and released (the fixture checks every block).
  vk_filechunck_xmlpushstate(x);
  vk_filechunck_xmlpushstate(x);
  // The count of 2 in the message also shows that the earlier push and pop balanced and that the
  // pop on an empty list left nothing behind.
  out = vk_test_capture([&] { closememory(x); });
  EXPECT_NE(out.find("vk_filechunck_xmlclose() error: 2 save state still exist!"), std::string::npos) << out;
}

TEST_F(XmlTest, OperationsRefuseHandlesOfTheOtherDirection) {
  // Starts at a value other than 0, so the check below proves that a refused read writes the type.
  int type = 7;
  EXPECT_EQ(vk_filechunck_xmlreadelement(nullptr, &type), nullptr);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(vk_filechunck_xmlopen("missing.xml", 1, VK_HERE), nullptr);
  // Modes other than 0 and 1 are refused, whatever the name.
  EXPECT_EQ(vk_filechunck_xmlopen("any.xml", 2, VK_HERE), nullptr);
  vk_filechunck_xmlclose(nullptr);
  vk_txml *w = vk_filechunck_xmlopen("w.xml", 0, VK_HERE);
  ASSERT_NE(w, nullptr);
  EXPECT_GE(vk_filechunck_xmlgetfilenum(w), 0);
  EXPECT_EQ(vk_filechunck_xmlreadelement(w, &type), nullptr);
  EXPECT_EQ(vk_filechunck_xmlgetcurrenttag(w), nullptr);
  EXPECT_EQ(vk_filechunck_xmlfindtag(w, "a"), 0);
  // Saving a place is for readers only. The list is inspected directly because the call returns
  // nothing that would show a refusal.
  vk_filechunck_xmlpushstate(w);
  EXPECT_EQ(w->saves, nullptr);
  vk_filechunck_xmlclose(w);
  vk_txml *r = openfrom("<a/>");
  // Writing to a reader must neither fail hard nor move it: the whole document still reads from
  // its first tag.
  vk_filechunck_xmlwriteelement(r, vk_filechunck_xmltypetag, "b");
  EXPECT_EQ(joined(elements(r, 10)), "tag:a\nendtag:a\nend:\n");
  closememory(r);
}

TEST_F(XmlTest, WriterOutput) {
  using E = std::vector<std::pair<int, std::string>>;
  // Short local names for the writer's element types. The values must equal the
  // vk_filechunck_xmltype constants, which kkinds follows too.
  enum { tag = 1, endtag, attribute, value, text, rawtext, comment, cdata, end };
  // Each level indents by two blanks, and an ordinary text gets a line of its own, one level
  // deeper than its tag.
  EXPECT_EQ(write("five.xml", E{{tag, "a"}, {attribute, "x"}, {value, "1"}, {tag, "b"}, {text, "hello"},
                                {endtag, "b"}, {endtag, "a"}, {end, ""}}),
            "<a x=\"1\">\n  <b>\n    hello\n  </b>\n</a>\n");
  // An end tag directly after its tag gives the short form, so how a start tag closes depends on
  // the element written next.
  EXPECT_EQ(write("one.xml", E{{tag, "c"}, {endtag, "c"}, {end, ""}}), "<c/>\n");
  // Each kind has its own layout: a comment starts at the left edge, CDATA keeps its "<" as it is,
  // and raw text stays on one line with both its tags. Text has "&", "<" and ">" escaped, and the
  // attribute value has both kinds of quote escaped as well.
  EXPECT_EQ(write("kinds.xml", E{{tag, "k"}, {comment, "note"}, {cdata, "x<y"}, {tag, "r"}, {rawtext, "raw"},
                                 {endtag, "r"}, {text, "a & b < c > d"}, {tag, "v"}, {attribute, "q"},
                                 {value, "\"it's\" & <more>"}, {endtag, "v"}, {endtag, "k"}, {end, ""}}),
            "<k>\n<!-- note -->\n  <![CDATA[x<y]]>\n  <r>raw</r>\n  a &amp; b &lt; c &gt; d\n"
            "  <v q=\"&quot;it&apos;s&quot; &amp; &lt;more&gt;\"/>\n</k>\n");
  // A mismatched end tag and unclosed elements are reported.
  std::string out = vk_test_capture([&] { write("bad.xml", E{{tag, "a"}, {tag, "b"}, {endtag, "c"}, {end, ""}}); });
  EXPECT_NE(out.find("vk_filechunck_xmlwriteelement() error: vk_filechunck_xmltypeendtag b!=c!"), std::string::npos)
      << out;
  // Two elements were opened and one is left, so the mismatched end tag still closed b, and a is
  // the one reported here.
  EXPECT_NE(out.find("vk_filechunck_xmlwriteelement() error: 1 tag still exist!"), std::string::npos) << out;
}

TEST_F(XmlTest, WritingOverALongerFileLeavesNoTail) {
  vk_testmedia_write("over.xml", std::string(5000, '#'));
  using E = std::vector<std::pair<int, std::string>>;
  // 1, 2 and 9 are a tag, an end tag and the end. The result is 5 bytes, so any of the 5000 left
  // over would show.
  EXPECT_EQ(write("over.xml", E{{1, "a"}, {2, "a"}, {9, ""}}), "<a/>\n");
  // A memory file is cut the same way.
  vk_filememory_directcreate("over.mem");
  int h = -1;
  vk_file_open("over.mem", &h, 0);
  std::string filler(3000, '#');
  vk_file_write(h, filler.data(), 3000);
  vk_file_close(h);
  vk_txml *x = vk_filechunck_xmlopen("over.mem", 0, VK_HERE);
  vk_filechunck_xmlwriteelement(x, 1, "m");
  vk_filechunck_xmlwriteelement(x, 2, "m");
  vk_filechunck_xmlclose(x);
  // "<m/>" and its newline are 5 bytes, against 3000 before. No end element was written, so the
  // cut does not depend on one.
  EXPECT_EQ(vk_file_getsize("over.mem"), 5);
  vk_filememory_uninstall("over.mem");
}

// ---- Documents made by a seeded generator ----

struct generator {
  // The standard fixes this engine's output for a given seed, so a failing document can be made
  // again on another platform.
  std::mt19937 random;
  bool escapes;  // values and texts hold characters the writer must escape
  explicit generator(uint32_t seed, bool withescapes = false) : random(seed), escapes(withescapes) {}
  // Gives 0 to n - 1, so n must be above 0. The standard distributions are avoided here because
  // their results differ between libraries.
  int pick(int n) { return static_cast<int>(random() % n); }
  std::string name() {
    // An XML name may not begin with a digit, "-" or ".", so the first character is a letter. Up
    // to 5 more follow, from 26 letters, 10 digits and 3 signs, which makes the 39.
    std::string s(1, static_cast<char>('a' + pick(26)));
    for (int n = pick(6); n > 0; n--) s += "abcdefghijklmnopqrstuvwxyz0123456789_-."[pick(39)];
    return s;
  }
  std::string words() {
    // The counts 10 and 7 used below must follow these two lists. Plain words hold no markup
    // characters, quotes or "=".
    static const char *const plain[] = {"engine", "frame", "42", "x.y", "(one)", "a,b", "hello!", "W0rld", "semi;", "q?"};
    // "&amp;" is here as literal text: its "&" must be escaped again, or it would read back as a
    // bare "&".
    static const char *const escaped[] = {"a&b", "<tag>", "1<2", "x>y", "&amp;", "\"quoted\"", "it's"};
    std::string s;
    for (int n = 1 + pick(5); n > 0; n--) {
      // Single blanks only, because the reader collapses runs of them and the text would not read
      // back the same.
      if (!s.empty()) s += ' ';
      // About one word in three is an escaped one. Without escapes the pick(3) is not drawn, so
      // the same seed gives unrelated documents in the two modes.
      s += escapes && pick(3) == 0 ? escaped[pick(7)] : plain[pick(10)];
    }
    return s;
  }
};

// A document for the reader and ElementTree: the reader's grammar is a subset of XML, so texts are
// single lines with single blanks, values sit in double quotes without "=", and nothing is escaped.
void entityfree(generator &g, std::string *out, int depth, const std::string &indent) {
  std::string n = g.name();
  *out += indent + "<" + n;
  std::vector<std::string> used;
  for (int a = g.pick(4); a > 0; a--) {
    std::string k = g.name();
    // XML forbids an attribute name twice in one tag, and ElementTree would refuse the file. A
    // repeated name is dropped, not drawn again.
    if (std::find(used.begin(), used.end(), k) != used.end()) continue;
    used.push_back(k);
    *out += " " + k + "=\"" + g.words() + "\"";
  }
  // Below depth 3 only the two forms without children are left, which ends the recursion: elements
  // nest at most five deep.
  int form = depth > 3 ? g.pick(2) : g.pick(4);
  if (form == 0) {
    *out += "/>\n";
  } else if (form == 1) {
    *out += ">" + g.words() + "</" + n + ">\n";
  } else {
    *out += ">\n";
    if (g.pick(2)) *out += indent + "  " + g.words() + "\n";
    // Two text lines never stand side by side, and a comment is always followed by a child.
    // ElementTree drops comments and joins the texts around them, so either case would give one
    // text where the reader gives two.
    for (int c = g.pick(4); c > 0; c--) {
      if (g.pick(5) == 0) *out += indent + "  <!-- " + g.words() + " -->\n";
      entityfree(g, out, depth + 1, indent + "  ");
      if (g.pick(3) == 0) *out += indent + "  " + g.words() + "\n";
    }
    *out += indent + "</" + n + ">\n";
  }
}

std::vector<std::string> corpus(int n, uint32_t seed) {
  std::vector<std::string> docs;
  // One generator runs through all the documents, so each depends on those before it: a larger n
  // keeps the first ones unchanged.
  generator g(seed);
  for (int i = 0; i < n; i++) {
    std::string d;
    entityfree(g, &d, 0, "");
    docs.push_back(d);
  }
  return docs;
}

// ElementTree stores the text after a child's end tag as that child's tail. Printing it right
// after the walk of the child puts the lines in document order, as the reader gives them.
const char kelementtree[] = R"(import sys
import xml.etree.ElementTree as ET
def walk(e):
    print("tag:" + e.tag)
    for k, v in e.attrib.items():
        print("attribute:" + k + "=" + v)
    if e.text and e.text.strip():
        print("text:" + e.text.strip())
    for c in e:
        walk(c)
        if c.tail and c.tail.strip():
            print("text:" + c.tail.strip())
    print("endtag:" + e.tag)
for name in sys.argv[1:]:
    walk(ET.parse(name).getroot())
    print("end:")
)";

// The reader's elements in ElementTree's terms: attributes with their values, no comments.
std::vector<std::string> structure(vk_txml *x, int calls) {
  std::vector<std::string> out;
  for (int i = 0; i < calls; i++) {
    // Reads one element at a time, because the current attribute's name has to be asked for before
    // the reader moves on.
    std::vector<std::string> e = elements(x, 1);
    if (e[0].rfind("value:", 0) == 0)
      out.push_back(std::string("attribute:") + vk_filechunck_xmlgetcurrentattribute(x) + "=" + e[0].substr(6));
    else if (e[0].rfind("attribute:", 0) != 0 && e[0].rfind("comment:", 0) != 0)
      out.push_back(e[0]);
    if (e[0] == "end:") break;
  }
  return out;
}

TEST_F(XmlTest, CorpusReadsAsElementTreeReadsIt) {
  std::vector<std::string> docs = corpus(60, 77);
  vk_testmedia_write("walk.py", kelementtree);
  // One Python process walks all the files. Its output follows the order of the names, which the
  // reading loop below must keep.
  std::string command = "python3 walk.py";
  for (size_t i = 0; i < docs.size(); i++) {
    std::string name = "corpus" + std::to_string(i) + ".xml";
    vk_testmedia_write(name, docs[i]);
    command += " " + name;
  }
  std::string expected;
  ASSERT_TRUE(vk_testmedia_output(command, &expected)) << command;
  std::string read;
  for (size_t i = 0; i < docs.size(); i++) {
    vk_txml *x = vk_filechunck_xmlopen(("corpus" + std::to_string(i) + ".xml").c_str(), 1, VK_HERE);
    ASSERT_NE(x, nullptr);
    // Attribute values are read one call late: the structure pairs them with their names.
    read += joined(structure(x, 2 * static_cast<int>(docs[i].size()) + 2));
    vk_filechunck_xmlclose(x);
  }
  EXPECT_EQ(read, expected);
}

// A document through the writer, with the characters that need escaping.
void writedocument(generator &g, vk_txml *x, int depth) {
  std::string n = g.name();
  vk_filechunck_xmlwriteelement(x, vk_filechunck_xmltypetag, n.c_str());
  std::vector<std::string> used;
  for (int a = g.pick(3); a > 0; a--) {
    std::string k = g.name();
    // xmllint rejects a repeated attribute name just as ElementTree does.
    if (std::find(used.begin(), used.end(), k) != used.end()) continue;
    used.push_back(k);
    vk_filechunck_xmlwriteelement(x, vk_filechunck_xmltypeattribute, k.c_str());
    vk_filechunck_xmlwriteelement(x, vk_filechunck_xmltypeattributevalue, g.words().c_str());
  }
  // Elements deeper than 3 get no children. A text is written only ahead of a child, so no two
  // texts follow each other and an element without children takes the short form.
  for (int c = depth > 3 ? 0 : g.pick(4); c > 0; c--) {
    if (g.pick(2)) vk_filechunck_xmlwriteelement(x, vk_filechunck_xmltypetext, g.words().c_str());
    writedocument(g, x, depth + 1);
  }
  vk_filechunck_xmlwriteelement(x, vk_filechunck_xmltypeendtag, n.c_str());
}

// Reads a file and writes what it reads into another.
void copythrough(const std::string &from, const std::string &to) {
  vk_txml *r = vk_filechunck_xmlopen(from.c_str(), 1, VK_HERE);
  vk_txml *w = vk_filechunck_xmlopen(to.c_str(), 0, VK_HERE);
  // These leave only this helper; the calling test goes on to its comparison.
  ASSERT_NE(r, nullptr);
  ASSERT_NE(w, nullptr);
  for (int i = 0; i < 2 * r->size + 2; i++) {
    int type;
    const char *text = vk_filechunck_xmlreadelement(r, &type);
    // The end element is passed on as well before the loop stops. The text is handed over before
    // the next read.
    vk_filechunck_xmlwriteelement(w, type, text);
    if (type == vk_filechunck_xmltypeend) break;
  }
  vk_filechunck_xmlclose(r);
  vk_filechunck_xmlclose(w);
}

TEST_F(XmlTest, WrittenDocumentsPassXmllintAndReadBackToTheSameBytes) {
  generator g(2024, true);
  for (int i = 0; i < 20; i++) {
    std::string name = "written" + std::to_string(i) + ".xml";
    vk_txml *x = vk_filechunck_xmlopen(name.c_str(), 0, VK_HERE);
    ASSERT_NE(x, nullptr);
    if (i % 4 == 0) vk_filechunck_xmlwriteelement(x, vk_filechunck_xmltypecomment, "made by the writer");
    writedocument(g, x, 0);
    vk_filechunck_xmlwriteelement(x, vk_filechunck_xmltypeend, "");
    vk_filechunck_xmlclose(x);
    EXPECT_TRUE(vk_testmedia_make("xmllint --noout " + name)) << vk_testmedia_read(name).size();
    // Documents with a comment are left out of the comparison: the reader returns the comment's
    // text with its blank and "--", so writing it again gives other bytes.
    if (i % 4 == 0) continue;
    // The same file is reused for every copy, so a shorter document also relies on the writer
    // cutting off the longer one before it.
    copythrough(name, "again.xml");
    EXPECT_EQ(vk_testmedia_read("again.xml"), vk_testmedia_read(name)) << name;
  }
}

// Corruptions of the corpus: every reader loop ends within twice the file's size plus 2 calls,
// with saved places and searches mixed in.
TEST_F(XmlTest, SeededCorruptionsReachTheEnd) {
  std::vector<std::string> docs = corpus(40, 5);
  std::mt19937 random(99);
  const int rounds = vk_test_fuzzrounds(100000);
  for (int round = 0; round < rounds; round++) {
    const std::string &doc = docs[round % docs.size()];
    std::vector<uint8_t> d = vk_testmedia_mutate(std::vector<uint8_t>(doc.begin(), doc.end()), random);
    // Mutated data can be empty, and a remainder by 0 is undefined.
    size_t at = d.empty() ? 0 : random() % d.size();
    // Two of the six draws fall to the default and leave only the mutation made above.
    switch (random() % 6) {
      case 0:  // a run of "<"
        d.insert(d.begin() + at, 1 + random() % 40, '<');
        break;
      case 1:  // a line longer than 600 characters
        // One character repeated 600 to 999 times, past the 511 limit on a text. It is "a" at
        // least two times in three, otherwise any of the nine listed.
        d.insert(d.begin() + at, 600 + random() % 400, "ab <\"'=/>"[random() % 9 < 6 ? 0 : random() % 9]);
        break;
      case 2:  // stray quotes
        // The + 1 allows a place after the last byte and keeps the remainder defined for empty
        // data.
        for (int k = 1 + random() % 6; k > 0; k--) d.insert(d.begin() + random() % (d.size() + 1), "\"'"[random() % 2]);
        break;
      case 3:  // binary noise
        for (int k = 1 + random() % 64; k > 0; k--) d.insert(d.begin() + at, static_cast<uint8_t>(random()));
        break;
      default:
        break;
    }
    // Must outlive the registration made from it, which is removed at the end of the round.
    VkLowBytes low(d);
    vk_filememory_directinstall("fuzz.xml", low.data(), static_cast<int>(low.size()), vk_filememory_typeconstant);
    vk_txml *x = vk_filechunck_xmlopen("fuzz.xml", 1, VK_HERE);
    ASSERT_NE(x, nullptr);
    // Taken from the size after the corruption, since the insertions above can add hundreds of
    // bytes.
    int limit = 2 * static_cast<int>(d.size()) + 2, calls = 0, type = 0;
    bool pushed = false;
    while (type != vk_filechunck_xmltypeend && calls < limit) {
      const char *text = vk_filechunck_xmlreadelement(x, &type);
      calls++;
      ASSERT_NE(text, nullptr);
      // 511 characters and the terminator fill 512 bytes.
      ASSERT_LT(strlen(text), 512u);
      if (random() % 64 == 0 && !pushed) {
        vk_filechunck_xmlpushstate(x);
        pushed = true;
        vk_filechunck_xmlfindtag(x, "a");
        vk_filechunck_xmlfindattribute(x, "b");
        // Returns to the place before the searches, so they use up none of the limit. The searches
        // run at most once a round, as pushed is never cleared.
        vk_filechunck_xmlpopstate(x);
      }
    }
    ASSERT_EQ(type, vk_filechunck_xmltypeend) << "round " << round << " after " << calls << " calls";
    vk_filechunck_xmlclose(x);
    vk_filememory_uninstall("fuzz.xml");
  }
}

}  // namespace
