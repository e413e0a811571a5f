// A small application on the frame loop for the GUI test (panel_gui.sh): a
// 600 x 400 window whose application area is drawn with a program, a
// texture and a framebuffer left bound (as a painting application may), and
// a 225-pixel panel with a label, a button, a check box, a combo box, a
// slider, a line edit and a button that shows the open panel, at fixed
// places. The key "o" pressed for the application area shows the open panel
// too (from the next frame's panel, not from inside the key's callback).
//
// It prints what reaches it on standard output: the default panel size, the
// callbacks seen before doInit, its buttons and keys, every widget change,
// the open panel's answer ("open PATH" or "open cancelled") and "quit".
// SIGUSR1 asks for a screenshot of the next frame's back buffer (written to
// the --shot path, PNG when it ends in ".png", else binary PPM), SIGUSR2
// for a line "stats frames N ms T lists L". It wants every frame, as
// an animation does, so that the frame loop never rests and a signal's
// request is answered within a frame.
//
// With --rest it wants no frames (the frame loop rests when no input comes)
// and prints "frame" for every frame it draws; the signals' requests then
// wait for the next input.
//
// usage: panel_app [--shot PATH] [--rest]

#include "Framework.h"
#include "GlfwUIContext.h"
#include "filepanel.h"
#include "gl_test_probe.h"
#include "glhelper.h"

#include <GL/glew.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t shotRequested = 0;
volatile std::sig_atomic_t statsRequested = 0;

double monotonicMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Image files of a top-down RGB picture.

uint32_t crc32(uint32_t crc, unsigned char const* data, size_t n)
{
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBe32(std::vector<unsigned char>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) out.push_back((unsigned char)(v >> s));
}

void putChunk(std::vector<unsigned char>& out, char const* type, std::vector<unsigned char> const& data)
{
    putBe32(out, (uint32_t)data.size());
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBe32(out, crc32(0, out.data() + start, out.size() - start));
}

// PNG with the image data in stored (uncompressed) deflate blocks.
std::vector<unsigned char> encodePng(int w, int h, std::vector<unsigned char> const& rgb)
{
    std::vector<unsigned char> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), rgb.begin() + (size_t)y * w * 3, rgb.begin() + (size_t)(y + 1) * w * 3);
    }
    std::vector<unsigned char> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    size_t pos = 0;  // raw is never empty: every row has its filter byte
    do {
        size_t n = std::min<size_t>(65535, raw.size() - pos);
        z.push_back(pos + n == raw.size() ? 1 : 0);  // last block?
        z.push_back((unsigned char)n);
        z.push_back((unsigned char)(n >> 8));
        z.push_back((unsigned char)~n);
        z.push_back((unsigned char)(~n >> 8));
        z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
        pos += n;
    } while (pos < raw.size());
    putBe32(z, (b << 16) | a);

    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> header;
    putBe32(header, (uint32_t)w);
    putBe32(header, (uint32_t)h);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", z);
    putChunk(png, "IEND", {});
    return png;
}

bool endsWith(std::string const& s, char const* tail)
{
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Writes the back buffer to path, atomically (a reader never sees half a file).
void writeScreenshot(std::string const& path, int w, int h)
{
    std::vector<unsigned char> bottomUp((size_t)w * h * 3), rgb((size_t)w * h * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    for (int y = 0; y < h; ++y)
        std::memcpy(&rgb[(size_t)y * w * 3], &bottomUp[(size_t)(h - 1 - y) * w * 3], (size_t)w * 3);

    std::vector<unsigned char> file;
    if (endsWith(path, ".png")) {
        file = encodePng(w, h, rgb);
    } else {
        std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        file.assign(header.begin(), header.end());
        file.insert(file.end(), rgb.begin(), rgb.end());
    }
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "panel_app: cannot write %s\n", tmp.c_str());
        return;
    }
    std::rename(tmp.c_str(), path.c_str());
}

const char kSolidVertex[] = "void main() { gl_Position = ftransform(); }\n";
const char kSolidFragment[] = "void main() { gl_FragColor = vec4(0.15, 0.2, 0.3, 1.0); }\n";

class PanelApp : public FrameworkApp {
public:
    PanelApp(std::string shotPath, bool rest) : m_shotPath(std::move(shotPath)), m_rest(rest) {}

    void run() override
    {
        framework.init(this);
        int panelW, panelH, appW, appH;
        framework.getUISize(panelW, panelH);
        framework.getDisplaySize(appW, appH);
        std::printf("default panel %d app %d\n", panelW, appW);
        framework.uisize(225, true);
        framework.window(600, 400, "Quillmate panel test");
        framework.mainloop();
    }

    void doInit() override
    {
        std::printf("init after mouse %d wheel %d tablet %d\n", m_mouseCalls, m_wheelCalls, m_tabletCalls);
        m_program = glhInitProgram(kSolidVertex, kSolidFragment);
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &m_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        m_start = monotonicMs();
    }

    void doQuit() override { std::printf("quit\n"); }

    void doDisplay(int) override
    {
        ++m_frames;
        if (m_rest)
            std::printf("frame\n");
        else
            framework.wantNextFrame();
        glUseProgram(m_program);
        glBegin(GL_QUADS);
        glVertex2f(-0.9f, -0.9f);
        glVertex2f(0.9f, -0.9f);
        glVertex2f(0.9f, 0.9f);
        glVertex2f(-0.9f, 0.9f);
        glEnd();
        // Left on for the panel to cope with.
        glEnable(GL_TEXTURE_2D);
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    }

    void doUi() override
    {
        gui::GlfwUIContext& ui = *framework.getUI();
        ui.begin();
        ui.doLabel(gui::Rect(10, 340, 0, 0), "Panel test\nsecond line");
        if (ui.doButton(gui::Rect(10, 305, 0, 0), "Load")) std::printf("button Load\n");
        if (ui.doCheckButton(gui::Rect(10, 275, 0, 0), "Check", &m_checked)) std::printf("check %d\n", m_checked);
        if (ui.doComboBox(gui::Rect(10, 245, 0, 0), 3, m_options, &m_selected)) std::printf("combo %d\n", m_selected);
        if (ui.doHorizontalSlider(gui::Rect(10, 150, 0, 0), 0, 1, &m_value)) std::printf("slider %.2f\n", m_value);
        if (ui.doLineEdit(gui::Rect(10, 110, 0, 0), m_text, 15, &m_textLength)) std::printf("edit %s\n", m_text);
        const bool openClicked = ui.doButton(gui::Rect(10, 30, 0, 0), "Open");
        if (openClicked || m_openWanted) {
            m_openWanted = false;
            char path[256];
            if (OpenFileDialog(path, sizeof path))
                std::printf("open %s\n", path);
            else
                std::printf("open cancelled\n");
        }
        ui.end();

        if (statsRequested) {
            statsRequested = 0;
            std::printf("stats frames %d ms %.0f lists %d\n", m_frames, monotonicMs() - m_start,
                        test::liveDisplayLists());
        }
        if (shotRequested && !m_shotPath.empty()) {
            shotRequested = 0;
            int panelW, panelH, appW, appH;
            framework.getUISize(panelW, panelH);
            framework.getDisplaySize(appW, appH);
            writeScreenshot(m_shotPath, appW + panelW, panelH);
            std::printf("shot\n");
        }
    }

    void doMouse(int, int, int, float, float, float, float) override { ++m_mouseCalls; }
    void doButton(int button, int action) override { std::printf("app button %d %d\n", button, action); }
    void doTablet(int, int) override { ++m_tabletCalls; }
    void doWheel(int) override { ++m_wheelCalls; }
    void doKeyboard(int key, int action) override
    {
        std::printf("app key %d %d\n", key, action);
        if (key == 'o' && action == 1)
            m_openWanted = true;
    }

private:
    std::string m_shotPath;
    bool m_rest;
    int m_mouseCalls = 0, m_wheelCalls = 0, m_tabletCalls = 0;
    int m_frames = 0;
    double m_start = 0;
    GLuint m_program = 0, m_texture = 0, m_fbo = 0;

    bool m_openWanted = false;
    bool m_checked = false;
    char const* m_options[3] = {"red", "green", "blue"};
    int m_selected = 0;
    float m_value = 0.5f;
    char m_text[16] = "";
    int m_textLength = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    std::string shot;
    bool rest = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--shot") == 0 && i + 1 < argc) {
            shot = argv[++i];
        } else if (std::strcmp(argv[i], "--rest") == 0) {
            rest = true;
        } else {
            std::fprintf(stderr, "usage: panel_app [--shot PATH] [--rest]\n");
            return 2;
        }
    }
    std::signal(SIGUSR1, [](int) { shotRequested = 1; });
    std::signal(SIGUSR2, [](int) { statsRequested = 1; });
    PanelApp app(shot, rest);
    app.run();
}
