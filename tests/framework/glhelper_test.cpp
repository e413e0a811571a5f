/*
 * Checks how glhSplitShaderSource cuts a shader source into pieces. For a fragment shader, the
 * defines that turn the precision qualifiers into nothing go right after a first line that starts
 * with "#version ", or in front of everything when there is no such line; a vertex shader stays
 * one piece. Each parameterised case names a source, a shader type and the expected pieces. The
 * test rebuilds the pieces from their pointer and length pairs and compares them.
 */
#include "framework/glhelper.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Turns lowp, mediump and highp into nothing, so sources that use them compile.
const std::string kDefines = "#define lowp\n#define mediump\n#define highp\n";

// Reads each piece by its own length, not up to a terminating null, so a piece may point into the
// middle of the source.
std::vector<std::string> split(const char* source, GLenum type)
{
    const GlhShaderPieces pieces = glhSplitShaderSource(source, type);
    std::vector<std::string> out;
    for (GLsizei i = 0; i < pieces.count; ++i)
        out.emplace_back(pieces.text[i], static_cast<size_t>(pieces.length[i]));
    return out;
}

// One case: a name used for the test instance, the source, the shader type and the pieces expected
// in order.
struct SplitCase {
    const char* name;
    const char* source;
    GLenum type;
    std::vector<std::string> pieces;
};

// Makes gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class ShaderSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ShaderSplitTest, PiecesAndLengths)
{
    const SplitCase& c = GetParam();
    EXPECT_EQ(split(c.source, c.type), c.pieces);
}

const SplitCase kSplitCases[] = {
    {"FragmentWithVersionLine",
     "#version 120\nuniform sampler2D t;\nvoid main() {}\n", GL_FRAGMENT_SHADER,
     {"#version 120\n", kDefines, "uniform sampler2D t;\nvoid main() {}\n"}},
    {"FragmentWithoutVersionLine", "void main() {}\n", GL_FRAGMENT_SHADER,
     {kDefines, "void main() {}\n"}},
    {"VertexWithVersionLineIsUnchanged",
     "#version 120\nvoid main() {}\n", GL_VERTEX_SHADER,
     {"#version 120\nvoid main() {}\n"}},
    // Only the version line: it must still end before the defines start.
    {"FragmentVersionWithoutLineFeed", "#version 120", GL_FRAGMENT_SHADER,
     {"#version 120", "\n", kDefines}},
    {"FragmentVersionLineOnly", "#version 120\n", GL_FRAGMENT_SHADER,
     {"#version 120\n", kDefines, ""}},
    // A version line further down is not the first line: defines go in front.
    {"FragmentVersionNotFirst", "// hi\n#version 120\n", GL_FRAGMENT_SHADER,
     {kDefines, "// hi\n#version 120\n"}},
    {"FragmentVersionPrefixWithoutSpace", "#version120\n", GL_FRAGMENT_SHADER,
     {kDefines, "#version120\n"}},
    {"EmptyFragment", "", GL_FRAGMENT_SHADER, {kDefines, ""}},
};

// The generator names each instance after its case, so case names must stay unique and made only
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sources, ShaderSplitTest, ::testing::ValuesIn(kSplitCases),
                         [](const ::testing::TestParamInfo<SplitCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
