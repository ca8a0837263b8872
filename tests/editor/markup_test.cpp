#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "editor/Markup.h"
#include "geometry_printers.h"

namespace panoravell {
namespace {

// One line as readable text, so that a mismatch shows every field.
std::string Describe(const MarkupLine& line) {
  return "down " + std::to_string(line.moveDown) + ", font " + std::to_string(line.font) +
         ", style " + std::to_string(line.style) + ", rgb " + std::to_string(line.red) + "," +
         std::to_string(line.green) + "," + std::to_string(line.blue) + ", text '" + line.text +
         "'";
}

std::vector<std::string> Describe(const std::vector<MarkupLine>& lines) {
  std::vector<std::string> described;
  for (const MarkupLine& line : lines) described.push_back(Describe(line));
  return described;
}

// A plain white kNormalFont line with the default step.
MarkupLine Plain(std::string text) { return MarkupLine{.text = std::move(text)}; }

std::string Elements(int count) {
  std::string markup;
  for (int i = 1; i <= count; ++i) markup += "<textline>" + std::to_string(i) + "</textline>\n";
  return markup;
}

std::vector<MarkupLine> PlainLines(int count) {
  std::vector<MarkupLine> lines;
  for (int i = 1; i <= count; ++i) lines.push_back(Plain(std::to_string(i)));
  return lines;
}

TEST(ScanMarkup, ReadsLinesUntilTheFirstMalformedElement) {
  using namespace std::string_literals;
  const std::string longText(300, 'x');
  struct Case {
    const char* what;
    std::string markup;
    int maxLines;
    std::vector<MarkupLine> expected;
  } const cases[] = {
      // Element structure.
      {"two lines with font, style, colour and step",
       "<textline kNormalFontBig, kBoldFace, color=255,200,0>Hello</textline>\n"
       "<textline movedown=20>World</textline>",
       10,
       {{.text = "Hello", .font = 2, .style = 1, .red = 255, .green = 200, .blue = 0},
        {.moveDown = 20, .text = "World"}}},
      {"empty attribute part", "<textline>News</textline>", 10, {Plain("News")}},
      {"twelve elements give the ten allowed", Elements(12), 10, PlainLines(10)},
      {"fewer lines allowed", Elements(3), 2, PlainLines(2)},
      {"no line allowed", Elements(3), 0, {}},
      {"negative allowance", Elements(3), -1, {}},
      {"separators around and between, and back to back",
       " \r\n\t<textline>1</textline><textline>2</textline>\r\n\t <textline>3</textline> \n", 10,
       PlainLines(3)},
      {"empty markup", "", 10, {}},
      {"separators only", " \t\r\n", 10, {}},
      {"opener in capitals", "<TEXTLINE>a</TEXTLINE>", 10, {}},
      {"closing tag in capitals", "<textline>a</TEXTLINE>", 10, {}},
      {"opener in capitals after a good line", "<textline>1</textline><Textline>2</textline>", 10,
       PlainLines(1)},
      {"empty text", "<textline></textline>", 10, {Plain("")}},
      {"closing tag with nothing before it ends the parse",
       "<textline>1</textline></textline><textline>2</textline>", 10, PlainLines(1)},
      {"separators before a bare closing tag",
       "<textline>1</textline>\n </textline><textline>2</textline>", 10, PlainLines(1)},
      {"text before the first element", "<html><textline>1</textline></html>", 10, {}},
      {"no closing tag", "<textline>1</textline><textline>2", 10, PlainLines(1)},
      {"trailing text without closing tag", "<textline>1</textline>junk", 10, PlainLines(1)},
      {"no > in the element", "<textline kBoldFace,</textline><textline>2</textline>", 10, {}},
      {"text kept unchanged, with < and > and separators",
       "<textline> a <b> c\t</textline>",
       10,
       {Plain(" a <b> c\t")}},
      {"an opener inside the text",
       "<textline>x<textline>y</textline>",
       10,
       {Plain("x<textline>y")}},
      {"a text longer than a view shows",
       "<textline>" + longText + "</textline>",
       10,
       {Plain(longText)}},
      {"NUL byte ends the markup", "<textline>1</textline>\0<textline>2</textline>"s, 10,
       PlainLines(1)},
      {"NUL byte inside an element", "<textline>1\0</textline>"s, 10, {}},
      // Attributes.
      {"attributes only in the attribute part",
       "<textline>kBoldFace, kSymbolFont, movedown=3 color=1</textline>",
       10,
       {Plain("kBoldFace, kSymbolFont, movedown=3 color=1")}},
      {"attributes right after the opener",
       "<textlinekBoldFace,>a</textline>",
       10,
       {{.text = "a", .style = 1}}},
      {"font 0", "<textline kSystemFont,>a</textline>", 10, {{.text = "a", .font = 0}}},
      {"font 1", "<textline kNormalFontVeryBig,>a</textline>", 10, {{.text = "a", .font = 1}}},
      {"font 3", "<textline kNormalFont,>a</textline>", 10, {{.text = "a", .font = 3}}},
      {"font 5", "<textline kNormalFontSmaller,>a</textline>", 10, {{.text = "a", .font = 5}}},
      {"font 6", "<textline kNormalFontVerySmall,>a</textline>", 10, {{.text = "a", .font = 6}}},
      {"font 7", "<textline kSymbolFont,>a</textline>", 10, {{.text = "a", .font = 7}}},
      {"later font in table order wins",
       "<textline kNormalFontSmall, kNormalFontBig,>a</textline>",
       10,
       {{.text = "a", .font = 4}}},
      {"table order, not markup order",
       "<textline kSymbolFont, kSystemFont,>a</textline>",
       10,
       {{.text = "a", .font = 7}}},
      {"font name without comma", "<textline kSymbolFont>a</textline>", 10, {Plain("a")}},
      {"bold without comma", "<textline kBoldFace>a</textline>", 10, {Plain("a")}},
      {"bold and italic",
       "<textline kBoldFace, kItalicFace,>a</textline>",
       10,
       {{.text = "a", .style = 3}}},
      {"all three styles",
       "<textline kUnderlineFace,kItalicFace,kBoldFace,>a</textline>",
       10,
       {{.text = "a", .style = 7}}},
      {"names are case-sensitive",
       "<textline kboldface, KSYMBOLFONT, MoveDown=3>a</textline>",
       10,
       {Plain("a")}},
      {"negative step", "<textline movedown=-5>a</textline>", 10, {{.moveDown = -5, .text = "a"}}},
      {"step after white space and plus",
       "<textline movedown= \t+12px>a</textline>",
       10,
       {{.moveDown = 12, .text = "a"}}},
      {"step without digits",
       "<textline movedown=x>a</textline>",
       10,
       {{.moveDown = 0, .text = "a"}}},
      {"step at the end of the attribute part",
       "<textline movedown=>a</textline>",
       10,
       {{.moveDown = 0, .text = "a"}}},
      {"largest and smallest steps kept",
       "<textline movedown=256>a</textline><textline movedown=-256>b</textline>",
       10,
       {{.moveDown = 256, .text = "a"}, {.moveDown = -256, .text = "b"}}},
      {"steps beyond a face are bounded",
       "<textline movedown=257>a</textline><textline movedown=-257>b</textline>"
       "<textline movedown=2147483647>c</textline><textline movedown=-2147483648>d</textline>"
       "<textline movedown=-99999999999999999999999999>e</textline>",
       10,
       {{.moveDown = 256, .text = "a"},
        {.moveDown = -256, .text = "b"},
        {.moveDown = 256, .text = "c"},
        {.moveDown = -256, .text = "d"},
        {.moveDown = -256, .text = "e"}}},
      {"one colour value for all three",
       "<textline color=200>a</textline>",
       10,
       {{.text = "a", .red = 200, .green = 200, .blue = 200}}},
      {"two colour values",
       "<textline color=255,0>a</textline>",
       10,
       {{.text = "a", .red = 255, .green = 0, .blue = 0}}},
      {"colour keeps the low 8 bits",
       "<textline color=300>a</textline>",
       10,
       {{.text = "a", .red = 44, .green = 44, .blue = 44}}},
      {"negative and clamped colours",
       "<textline color=-1, 99999999999, -99999999999>a</textline>",
       10,
       {{.text = "a", .red = 255, .green = 255, .blue = 0}}},
      {"colour without digits",
       "<textline color=>a</textline>",
       10,
       {{.text = "a", .red = 0, .green = 0, .blue = 0}}},
      {"comma of a later attribute counts",
       "<textline color=10 kBoldFace, movedown=3>a</textline>",
       10,
       {{.moveDown = 3, .text = "a", .style = 1, .red = 10, .green = 0, .blue = 0}}},
      {"comma search stops at the attribute part",
       "<textline color=7>,8,9</textline>",
       10,
       {{.text = ",8,9", .red = 7, .green = 7, .blue = 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Describe(ScanMarkup(c.markup, c.maxLines)), Describe(c.expected));
  }
}

TEST(NextTextLine, MovesTheCursorByABoundedStep) {
  constexpr CRect kCursor(0, 44, 276, 64);
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {15, 59},   {0, 44},      {-15, 29},         {256, 300},
      {257, 300}, {-257, -212}, {2147483647, 300}, {-2147483647 - 1, -212},
  };
  for (const auto& [moveDown, top] : cases) {
    SCOPED_TRACE(moveDown);
    EXPECT_EQ(NextTextLine(kCursor, moveDown), CRect(0, top, 276, top + 20));
  }
}

// What a news server on plain HTTP can send: ten lines, each as far down as
// an integer goes, laid out as the editor lays them out.
TEST(NextTextLine, TenLinesAsFarDownAsAnIntegerGoesStayNearTheFace) {
  std::string markup;
  for (int i = 0; i < 10; ++i) markup += "<textline movedown=2147483647>x</textline>";
  CRect cursor = NextTextLine(CRect(0, 44, 276, 64), -15);
  for (const MarkupLine& line : ScanMarkup(markup, 10))
    cursor = NextTextLine(cursor, line.moveDown);
  EXPECT_EQ(cursor, CRect(0, 29 + 10 * kMaxMoveDown, 276, 49 + 10 * kMaxMoveDown));
}

}  // namespace
}  // namespace panoravell
