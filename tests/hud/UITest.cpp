// The heads-up display drawn into an off-screen 800 x 600 target: the
// pictures and buttons where they belong, hover highlights, the box of the
// line being typed, the chat lines it keeps and echoes, and the silence
// warning read from the network client. Needs a display.

#include "hud/UI.hpp"

#include "engine/Engine.hpp"
#include "engine/FontFinder.hpp"
#include "engine/SoundEffects.hpp"
#include "hud/ChatText.hpp"
#include "network/Client.hpp"
#include "runtime/EntitySystem.hpp"
#include "world/AssetFiles.hpp"
#include "world/DrawMessages.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Window/Context.hpp>
#include <SFML/Window/Event.hpp>
#include <boost/any.hpp>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unistd.h>

namespace LUM::Components {
namespace {

// Text as another player may send it, control characters and all.
sf::String raw(std::u32string_view text) {
    return sf::String::fromUtf32(text.begin(), text.end());
}

namespace fs = std::filesystem;

sf::Color sheetColour(unsigned frame) {
    return sf::Color(static_cast<sf::Uint8>(frame * 15), 100, 200);
}
const sf::Color frameColour(10, 60, 10);
const sf::Color overlayColour(200, 180, 0);

const fs::path& assetFolder() {
    static const fs::path folder = [] {
        fs::path dir = fs::temp_directory_path() / ("ui-test-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        sf::Image sheet;
        sheet.create(16 * 30, 30);
        for (unsigned x = 0; x < 16 * 30; ++x) {
            for (unsigned y = 0; y < 30; ++y) {
                sheet.setPixel(x, y, sheetColour(x / 30));
            }
        }
        sheet.saveToFile((dir / "GUI_spritesheet.png").string());
        sf::Image frame;
        frame.create(600, 48, frameColour);
        frame.saveToFile((dir / "GUI_new_frame.png").string());
        sf::Image overlay;
        overlay.create(193, 193, overlayColour);
        overlay.saveToFile((dir / "minimapoverlay.png").string());
        return dir;
    }();
    return folder;
}

// The software GL driver leaks a little when the last context of a process
// goes away; the game's window lives until exit, and so does this one.
void keepDriverAlive() {
    static const sf::Context* const context = new sf::Context();
    (void)context;
}

// Answers the questions the HUD asks of the player characters.
class Answers final : public Drovel::Component {
public:
    Answers() : Drovel::Component("Test.Answers") {}
    void onAttached() override {
        requestMessage("Man.GetName", [this](Drovel::Message& m) {
            if (boost::any_cast<unsigned int>(m.payload) == 4) {
                m.handle(name);
            }
        });
        requestMessage("ChatMessage", [this](Drovel::Message& m) {
            if (typing) {
                m.handle(*typing);
            }
        });
    }
    // What the frame loop asks before it hands a click to the world.
    bool asked(sf::Vector2i point) { return askGlobal("LUM.Hud.Covers", boost::any(point)).handled; }
    sf::String name = "Bob";
    std::optional<sf::String> typing;
};

class UITest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs a display for textures";
        }
        keepDriverAlive();
        previousFolder = fs::current_path();
        fs::current_path(assetFolder());
        UI::resetSharedState();
        system = std::make_unique<Drovel::EntitySystem>();
        engine = std::make_unique<Vesk::Engine>(*system, 255);
        system->registerComponent(UI::componentName, [] { return new UI(); });
        system->registerComponent("Test.Answers", [] { return new Answers(); });
        const Drovel::EntityId entity = system->createEntity();
        answers = static_cast<Answers*>(system->createComponent("Test.Answers"));
        system->addComponent(entity, answers);
        ui = static_cast<UI*>(system->createComponent(UI::componentName));
        system->addComponent(entity, ui);
        ASSERT_TRUE(target.create(800, 600));
    }

    void TearDown() override {
        if (engine) {
            engine->removeService<Network::Client>();
        }
        engine.reset();
        system.reset();
        UI::resetSharedState();
        if (!previousFolder.empty()) {
            fs::current_path(previousFolder);
        }
    }

    sf::Image drawFrame(float seconds = 0.0f, sf::Color background = sf::Color::White) {
        target.clear(background);
        system->sendGlobalMessage(GameMessages::drawUi.name, DrawPayload{&target, {0, 0, 800, 600}, seconds});
        target.display();
        return target.getTexture().copyToImage();
    }

    void moveMouse(int x, int y) {
        sf::Event e{};
        e.type = sf::Event::MouseMoved;
        e.mouseMove.x = x;
        e.mouseMove.y = y;
        system->sendGlobalMessage("LUM.Game.Event", e);
    }

    void chat(unsigned int player, const sf::String& text) {
        system->sendGlobalMessage("LUM.Chat.Message", std::make_tuple(player, text));
    }

    std::unique_ptr<Drovel::EntitySystem> system;
    std::unique_ptr<Vesk::Engine> engine;
    Answers* answers = nullptr;
    UI* ui = nullptr;
    sf::RenderTexture target;
    fs::path previousFolder;
};

TEST_F(UITest, PicturesAndButtonsSitWhereTheLayoutPutsThem) {
    const sf::Image frame = drawFrame();
    EXPECT_EQ(frame.getPixel(101, 553), frameColour);
    EXPECT_EQ(frame.getPixel(99, 553), sf::Color::White);
    EXPECT_EQ(frame.getPixel(800 - 193 - 11 + 1, 12), overlayColour);
    EXPECT_EQ(frame.getPixel(800 - 11 + 1, 12), sf::Color::White);
    // Button 1 at (107, 559) shows frame 2; slot 1 at (250, 559) frame 15.
    EXPECT_EQ(frame.getPixel(108, 560), sheetColour(2));
    EXPECT_EQ(frame.getPixel(106, 560), frameColour);
    EXPECT_EQ(frame.getPixel(251, 560), sheetColour(15));
    EXPECT_EQ(frame.getPixel(213, 550), sheetColour(11));
    EXPECT_EQ(frame.getPixel(213, 598), sheetColour(14));
    EXPECT_EQ(ui->getButtonAreas()[0], sf::IntRect(114, 559, 15, 30));
}

TEST_F(UITest, ButtonsLightOnlyOverTheirMiddleHalf) {
    drawFrame();
    moveMouse(120, 570);
    EXPECT_TRUE(ui->isHovered(0));
    EXPECT_EQ(drawFrame().getPixel(108, 560), sheetColour(1));
    moveMouse(110, 570);
    EXPECT_FALSE(ui->isHovered(0));
    EXPECT_EQ(drawFrame().getPixel(108, 560), sheetColour(2));
    // The small stacked buttons light over their middle half both ways.
    moveMouse(220, 552);
    EXPECT_FALSE(ui->isHovered(3));
    moveMouse(220, 560);
    EXPECT_TRUE(ui->isHovered(3));
    EXPECT_EQ(drawFrame().getPixel(213, 550), sheetColour(10));
}

TEST_F(UITest, TheLineBeingTypedSitsInABoxAtLeast128Wide) {
    const sf::Image without = drawFrame();
    EXPECT_EQ(without.getPixel(100, 537), sf::Color::White);
    answers->typing = sf::String("hi");
    const sf::Image with = drawFrame();
    // The box spans x 5 to 133 (plus a one-pixel outline), y 527 to 547.
    EXPECT_LT(with.getPixel(100, 545).r, 255);
    EXPECT_LT(with.getPixel(132, 537).r, 255);
    EXPECT_EQ(with.getPixel(137, 537), sf::Color::White);
    EXPECT_EQ(with.getPixel(100, 524), sf::Color::White);
}

TEST_F(UITest, ChatLinesAreNamedMaskedStoredAsUtf8AndEchoed) {
    answers->name = sf::String::fromUtf8(std::begin(u8"Jos\u00e9"), std::end(u8"Jos\u00e9") - 1);
    testing::internal::CaptureStdout();
    chat(9, "hi");
    chat(4, "what the fuck");
    const std::string echoed = testing::internal::GetCapturedStdout();

    const auto& lines = UI::getHistory().lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].text, "[Unknown]: hi");
    EXPECT_EQ(lines[0].text.rfind("Jos\xC3\xA9: what the ", 0), 0u) << lines[0].text;
    EXPECT_EQ(lines[0].text.find("fuck"), std::string::npos);
    EXPECT_EQ(echoed, lines[1].text + "\n" + lines[0].text + "\n");
}

TEST_F(UITest, NoControlCharacterOfAnotherPlayerReachesTheTerminalOrTheScreen) {
    // The name and the line both come from another player; a local line takes the same way.
    answers->name = raw(U"Eve\x1b]0;pwned\x07");
    testing::internal::CaptureStdout();
    chat(4, raw(U"hi\x1b[2J\x9b"
                U"31m there\r"));
    const std::string echoed = testing::internal::GetCapturedStdout();

    const auto& lines = UI::getHistory().lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Eve]0;pwned: hi[2J31m there");
    EXPECT_EQ(echoed, lines[0].text + "\n");
}

TEST_F(UITest, ALineFromSomeoneElseBlipsAndTheOwnLineDoesNot) {
    testing::internal::CaptureStdout();
    chat(0, "mine");
    chat(4, "theirs");
    (void)testing::internal::GetCapturedStdout();
    const auto& record = engine->getSounds().getRecord();
    ASSERT_EQ(record.size(), 1u);
    EXPECT_EQ(record[0].file, AssetFiles::chatSound);
    EXPECT_FALSE(record[0].placed);
}

TEST_F(UITest, SilenceWarningFollowsTheClientsLastPacket) {
    const auto hasRed = [](const sf::Image& image) {
        for (unsigned x = 0; x < 400; ++x) {
            for (unsigned y = 0; y < 45; ++y) {
                const sf::Color c = image.getPixel(x, y);
                if (c.r > 200 && c.g < 60 && c.b < 60) {
                    return true;
                }
            }
        }
        return false;
    };
    std::int64_t now = 15'500'000;
    ui->setClock([&now] { return Vesk::Time::TimePoint(now); });
    // Without a network client there is nothing to warn about.
    EXPECT_FALSE(hasRed(drawFrame(0, sf::Color::Black)));

    Network::Client client(Network::Endpoint(), [] { return std::int64_t{0}; });
    engine->addService<Network::Client>(&client);
    EXPECT_TRUE(hasRed(drawFrame(0, sf::Color::Black)));
    now = 15'000'000;
    EXPECT_FALSE(hasRed(drawFrame(0, sf::Color::Black)));
}

TEST_F(UITest, HistoryAgesOnlyWhileDrawn) {
    chat(1, "old");
    for (int i = 0; i < 19; ++i) {
        drawFrame(1.0f);
    }
    EXPECT_EQ(UI::getHistory().lines().size(), 1u);
    drawFrame(1.5f);
    EXPECT_TRUE(UI::getHistory().empty());
}

TEST_F(UITest, TheToolbarTheMinimapAndTheOpenChatLineCoverTheirClicks) {
    drawFrame();
    const struct {
        int x, y;
        bool covered;
    } points[] = {
        {101, 553, true},  {698, 598, true},  {400, 575, true}, // the frame, end to end
        {213, 550, true},                                       // button 4 stands 3 pixels above it
        {700, 100, true},  {597, 12, true},   {788, 203, true}, // the minimap in its frame (193 wide here)
        {98, 575, false},  {702, 575, false}, {400, 540, false}, {594, 100, false},
        {791, 100, false}, {60, 537, false},  {400, 300, false},
    };
    for (const auto& p : points) {
        EXPECT_EQ(ui->covers({p.x, p.y}), p.covered) << p.x << ", " << p.y;
    }
    // The chat line only while it is open.
    answers->typing = sf::String("hi");
    drawFrame();
    EXPECT_TRUE(ui->covers({60, 537}));
    EXPECT_TRUE(answers->asked({60, 537}));
    answers->typing.reset();
    drawFrame();
    EXPECT_FALSE(ui->covers({60, 537}));
    EXPECT_FALSE(answers->asked({60, 537}));
}

TEST_F(UITest, ASmallWindowShrinksTheToolbarAndItsButtonsTogether) {
    ASSERT_TRUE(target.create(400, 300));
    target.setView(sf::View(sf::FloatRect(0, 0, 400, 300)));
    drawFrame();
    // Half size: the frame is 300 x 24 from (50, 276), button 1 at (53.5, 279.5).
    EXPECT_TRUE(ui->covers({51, 277}));
    EXPECT_TRUE(ui->covers({349, 299}));
    EXPECT_FALSE(ui->covers({48, 290}));
    EXPECT_FALSE(ui->covers({352, 290}));
    EXPECT_EQ(ui->getButtonAreas()[0], sf::IntRect(56, 279, 7, 15));
}

TEST(ChatText, LongLinesBreakAfterSpacesAndInsideWordsTooLongForARow) {
    if (!std::getenv("DISPLAY")) {
        GTEST_SKIP() << "needs a display for glyphs";
    }
    keepDriverAlive();
    const float word = ChatText::measure("word ", 12);
    const ChatText text(sf::String("word word word word word"), 12, word * 2.5f);
    ASSERT_EQ(text.rows(), 3u);
    EXPECT_EQ(text.rowText()[0], "word word ");
    EXPECT_EQ(text.rowText()[1], "word word ");
    EXPECT_EQ(text.rowText()[2], "word");
    for (std::size_t r = 0; r < text.rows(); ++r) {
        EXPECT_LE(text.rowWidth(r), word * 2.5f);
    }
    const ChatText cut(sf::String(std::string(50, 'x')), 12, ChatText::measure("xxxxxxxxxx", 12));
    EXPECT_EQ(cut.rows(), 5u);
    EXPECT_EQ(ChatText(sf::String("two\nrows"), 12, 0).rows(), 2u);
    // The typing line keeps its end.
    const ChatText tail =
        ChatText::tail(sf::String(std::string(100, 'x') + "END"), 12, ChatText::measure("xxxEND", 12));
    ASSERT_EQ(tail.rows(), 1u);
    EXPECT_EQ(tail.rowText()[0], "xxxEND");
}

// Chinese and an emoji that the default font lacks come from installed fonts that have them (the game's
// packages bring Droid Sans Fallback and Symbola); a character no font has keeps the default font's box.
TEST(ChatText, CharactersTheDefaultFontLacksComeFromAFontThatHasThem) {
    if (!std::getenv("DISPLAY")) {
        GTEST_SKIP() << "needs a display for glyphs";
    }
    keepDriverAlive();
    const sf::Font& standard = Vesk::FontFinder::getDefaultFont();
    for (const sf::Uint32 c : {0x4F60u, 0x597Du, 0x1F34Eu}) {
        const sf::Font& font = Vesk::FontFinder::getFontFor(c);
        EXPECT_NE(&font, &standard) << std::hex << c;
        EXPECT_GT(font.getGlyph(c, 12, false).bounds.width, 0) << std::hex << c;
    }
    EXPECT_EQ(&Vesk::FontFinder::getFontFor('a'), &standard);
    EXPECT_EQ(&Vesk::FontFinder::getFontFor(0x10FFFD), &standard);
    // One line, three fonts, one row in three runs.
    const ChatText mixed(raw(U"hi \u4F60\u597D \U0001F34E"), 12, 0);
    EXPECT_EQ(mixed.rows(), 1u);
    EXPECT_GT(mixed.width(), ChatText::measure("hi  ", 12));
}

TEST_F(UITest, AChatLineIsLaidOutOnceAndForgottenWithTheLine) {
    chat(4, "hello");
    const std::uint64_t serial = UI::getHistory().lines().front().serial;
    const sf::Image first = drawFrame(0.1f);
    const sf::Image second = drawFrame(0.1f);
    // The same picture from the kept layout.
    EXPECT_EQ(std::memcmp(first.getPixelsPtr(), second.getPixelsPtr(), 800 * 600 * 4), 0);
    for (int i = 0; i < 25; ++i) {
        drawFrame(1.0f);
    }
    EXPECT_TRUE(UI::getHistory().empty());
    chat(4, "again");
    // A new line is never taken for the one that went.
    EXPECT_GT(UI::getHistory().lines().front().serial, serial);
}

} // namespace
} // namespace LUM::Components
