// Renders the translate panel in each of its main states, in the panel window
// as it looks without a compositing manager, and the settings window's content with each provider
// and with its status line, in a light and a dark palette, at 1x and 2x:
//   tolvanis_screenshots <output directory>
#include "app/popoverwindow.h"
#include "core/translationerror.h"
#include "memorykeystore.h"
#include "scriptedengine.h"
#include "storage/appsettings.h"
#include "storage/historystore.h"
#include "temporaryconfig.h"
#include "ui/settingsview.h"
#include "ui/tolvanislogo.h"
#include "ui/tolvanismark.h"
#include "ui/translatepanelview.h"
#include "ui/translationviewmodel.h"
#include "widgets/button.h"
#include "widgets/flipcontainer.h"
#include "widgets/fonts.h"
#include "widgets/segmentedpicker.h"
#include "widgets/switchtoggle.h"
#include "widgets/symbollabel.h"
#include "widgets/symbols.h"
#include "widgets/titledcard.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

using namespace Widgets;

namespace {

QPalette lightPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(242, 242, 242));
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0, 217));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, QColor(0, 0, 0, 217));
    palette.setColor(QPalette::Button, QColor(255, 255, 255));
    palette.setColor(QPalette::ButtonText, QColor(0, 0, 0, 217));
    palette.setColor(QPalette::Highlight, QColor(0, 122, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    palette.setColor(QPalette::ToolTipBase, Qt::white);
    palette.setColor(QPalette::ToolTipText, Qt::black);
    return palette;
}

QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(44, 44, 46));
    palette.setColor(QPalette::WindowText, QColor(255, 255, 255, 217));
    palette.setColor(QPalette::Base, QColor(30, 30, 30));
    palette.setColor(QPalette::Text, QColor(255, 255, 255, 217));
    palette.setColor(QPalette::Button, QColor(70, 70, 72));
    palette.setColor(QPalette::ButtonText, QColor(255, 255, 255, 217));
    palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 140));
    palette.setColor(QPalette::ToolTipBase, QColor(60, 60, 60));
    palette.setColor(QPalette::ToolTipText, Qt::white);
    return palette;
}

struct Fixture {
    TemporaryConfig config;
    HistoryStore history{HistoryStore::standardKey(), config.settingsFile()};
    AppSettings &settings = config.settings();
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>(QStringLiteral("LLM"));
    std::shared_ptr<TranslationViewModel> model = TranslationViewModel::create(engine, engine, history, settings);
};

void save(QWidget &widget, qreal scale, const QString &path)
{
    QImage image((QSizeF(widget.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    if (!image.save(path))
        qFatal("cannot write %s", qPrintable(path));
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

const std::vector<std::pair<QString, std::function<void(Fixture &, TranslatePanelView &)>>> states = {
    {QStringLiteral("empty"), [](Fixture &, TranslatePanelView &) {}},
    {QStringLiteral("result"),
     [](Fixture &f, TranslatePanelView &) {
         f.model->setInputText(QStringLiteral("The quick brown fox jumps over the lazy dog, then takes a long nap "
                                              "in the afternoon sun."));
         f.model->translate();
         f.engine->succeed(0, QStringLiteral("敏捷的棕色狐狸跳过了那只懒狗，然后在午后的阳光下美美地睡了一大觉。"));
     }},
    {QStringLiteral("error"),
     [](Fixture &f, TranslatePanelView &) {
         f.model->setInputText(QStringLiteral("你好，世界"));
         f.model->translate();
         f.engine->fail(
             0, TranslationError::network(QStringLiteral("HTTP 401：API Key 无效或已过期，请在设置中重新填写")));
     }},
    {QStringLiteral("busy"),
     [](Fixture &f, TranslatePanelView &) {
         f.model->setInputText(QStringLiteral("今天的天气很好，我们去公园散步吧。"));
         f.model->translate();
     }},
    {QStringLiteral("history"),
     [](Fixture &f, TranslatePanelView &panel) {
         const QList<std::pair<QString, QString>> rows = {
             {QStringLiteral("Good morning"), QStringLiteral("早上好")},
             {QStringLiteral("今天的天气很好，我们去公园散步吧。"),
              QStringLiteral("The weather is nice today, let's take a walk in the park.")},
             {QStringLiteral("machine translation"), QStringLiteral("机器翻译")},
             {QStringLiteral("请把这份文件发给我"), QStringLiteral("Please send me this document")},
             {QStringLiteral("A journey of a thousand miles begins with a single step."),
              QStringLiteral("千里之行，始于足下。")},
             {QStringLiteral("谢谢"), QStringLiteral("Thank you")},
             {QStringLiteral("status bar"), QStringLiteral("状态栏")},
             {QStringLiteral("剪贴板"), QStringLiteral("clipboard")},
         };
         for (const auto &[source, translation] : rows)
             f.history.add(source, translation,
                           source.at(0).unicode() < 128 ? QStringLiteral("LLM") : QStringLiteral("系统离线"));
         panel.showHistory();
     }},
    {QStringLiteral("history-empty"), [](Fixture &, TranslatePanelView &panel) { panel.showHistory(); }},
    {QStringLiteral("turning"), [](Fixture &, TranslatePanelView &panel) { panel.showHistory(); }},
};

void renderPanels(const QString &directory)
{
    const std::vector<std::pair<QString, QPalette>> palettes = {{QStringLiteral("light"), lightPalette()},
                                                                {QStringLiteral("dark"), darkPalette()}};
    for (const auto &[paletteName, palette] : palettes) {
        QApplication::setPalette(palette);
        for (const auto &[stateName, prepare] : states) {
            QGuiApplication::clipboard()->clear();
            Fixture fixture;
            auto *panel = new TranslatePanelView(fixture.model);
            PopoverWindow popover(panel);
            popover.show();
            settle();
            prepare(fixture, *panel);
            settle();
            // "turning" is caught a third of the way through the flip.
            QTest::qWait(stateName == QStringLiteral("turning") ? FlipContainer::durationMs / 3
                                                                : FlipContainer::durationMs + 100);
            for (qreal scale : {1.0, 2.0})
                save(popover, scale,
                     QStringLiteral("%1/panel-%2-%3@%4x.png").arg(directory, stateName, paletteName).arg(scale));
        }
    }
}

struct SettingsState {
    const char *name;
    LLMProvider provider;
    // What the OpenAI-compatible key field shows; empty shows its placeholder.
    const char *openAIKey = "";
    // The save button pressed once the view is on screen, if any.
    const char *saveButton = nullptr;
    // The store refuses writes with this reason, if any.
    const char *failure = nullptr;
};

const SettingsState settingsStates[] = {
    {"anthropic", LLMProvider::Anthropic},
    {"openai", LLMProvider::OpenAICompatible},
    {"saved", LLMProvider::Anthropic, "", "anthropicSaveButton"},
    {"save-failed", LLMProvider::OpenAICompatible, "sk-0123456789", "openAISaveButton",
     "默认密钥环已锁定，且解锁被取消"},
};

// The settings window's content, with each provider and with a status line.
void renderSettings(const QString &directory)
{
    const std::vector<std::pair<QString, QPalette>> palettes = {{QStringLiteral("light"), lightPalette()},
                                                                {QStringLiteral("dark"), darkPalette()}};
    for (const auto &[paletteName, palette] : palettes) {
        QApplication::setPalette(palette);
        for (const SettingsState &state : settingsStates) {
            TemporaryConfig config;
            AppSettings &settings = config.settings();
            settings.setLLMProvider(state.provider);
            settings.setOpenAIBaseURL(QStringLiteral("https://api.deepseek.com/v1"));
            settings.setOpenAIModel(QStringLiteral("deepseek-chat"));
            MemoryKeyStore secrets;
            secrets.setStored(ApiKeyAccount::Anthropic, QStringLiteral("sk-ant-api03-0123456789abcdef"));
            if (*state.openAIKey)
                secrets.setStored(ApiKeyAccount::OpenAICompatible, QString::fromLatin1(state.openAIKey));
            if (state.failure)
                secrets.failWritesWith(QString::fromUtf8(state.failure));

            SettingsView view(settings, secrets);
            view.show();
            settle();
            if (state.saveButton)
                QTest::mouseClick(view.findChild<Button *>(QString::fromLatin1(state.saveButton)), Qt::LeftButton);
            // Past the status line's fade-in.
            QTest::qWait(400);
            for (qreal scale : {1.0, 2.0})
                save(view, scale,
                     QStringLiteral("%1/settings-%2-%3@%4x.png")
                         .arg(directory, QString::fromLatin1(state.name), paletteName)
                         .arg(scale));
        }
    }
}

// Every symbol at 12 and 48 points, and the mark and logo at a few sizes, to
// look at the drawings themselves.
void renderSheet(const QString &directory)
{
    QApplication::setPalette(lightPalette());
    const QList<Symbol> symbols = Symbols::all();
    const int cell = 72;
    QImage image(cell * symbols.size(), cell + 40 + 130, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int i = 0; i < symbols.size(); ++i) {
        Symbols::paint(painter, symbols[i], QPointF(i * cell / 2.0 + cell / 4.0, cell / 4.0), 26, Qt::black);
        Symbols::paint(painter, symbols[i], QPointF(i * cell / 2.0 + cell / 4.0, cell / 2.0 + 8), 12, Qt::black);
    }
    qreal x = 8;
    for (qreal size : {16.0, 24.0, 48.0}) {
        TolvanisLogo::paint(painter, QRectF(x, cell / 2.0 + 24, size, size));
        x += size + 12;
    }
    for (qreal size : {18.0, 36.0, 48.0}) {
        TolvanisMark::paint(painter, QRectF(x, cell / 2.0 + 24, size, size), Qt::black);
        x += size + 12;
    }
    painter.end();
    image.save(directory + QStringLiteral("/symbols.png"));
}

// The pieces the settings window is made of, in a section card, to look at
// them in both palettes.
void renderToolkit(const QString &directory)
{
    const std::vector<std::pair<QString, QPalette>> palettes = {{QStringLiteral("light"), lightPalette()},
                                                                {QStringLiteral("dark"), darkPalette()}};
    for (const auto &[paletteName, palette] : palettes) {
        QApplication::setPalette(palette);
        QWidget window;
        window.setAutoFillBackground(true);
        window.setFixedWidth(420);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(16);
        auto *card = new TitledCard(QStringLiteral("LLM 引擎"), TitledCard::section(), &window);
        card->setIcon(Symbol::Sparkles);
        card->bodyLayout()->addWidget(
            new SegmentedPicker({QStringLiteral("Anthropic"), QStringLiteral("OpenAI 兼容")}, card));
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(new Button(Button::Kind::Bordered, QStringLiteral("清除"), card));
        auto *saveButton = new Button(Button::Kind::Prominent, QStringLiteral("保存"), card);
        buttons->addWidget(saveButton);
        auto *disabled = new Button(Button::Kind::Prominent, QStringLiteral("保存"), card);
        disabled->setEnabled(false);
        buttons->addWidget(disabled);
        buttons->addWidget(new Button(Button::Kind::Destructive, QStringLiteral("清空"), card));
        card->bodyLayout()->addLayout(buttons);
        column->addWidget(card);

        auto *general = new TitledCard(QStringLiteral("通用"), TitledCard::section(), &window);
        general->setIcon(Symbol::Gearshape);
        for (bool on : {false, true}) {
            auto *row = new QHBoxLayout;
            auto *label = new QLabel(QStringLiteral("登录时启动"), general);
            label->setFont(Fonts::system(12));
            row->addWidget(label);
            row->addStretch(1);
            auto *toggle = new SwitchToggle(general);
            toggle->setChecked(on);
            row->addWidget(toggle);
            general->bodyLayout()->addLayout(row);
        }
        column->addWidget(general);
        auto *status = new SymbolLabel(Symbol::CheckmarkCircleFill, QStringLiteral("已保存到 Keychain"), &window);
        status->setTextFont(Fonts::system(11, QFont::Medium));
        status->setForeground(Foreground::Green);
        column->addWidget(status);
        window.show();
        settle();
        save(window, 2.0, QStringLiteral("%1/toolkit-%2@2x.png").arg(directory, paletteName));
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The dates in the history as a user in China sees them.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const QString directory = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(directory);
    renderSheet(directory);
    renderToolkit(directory);
    renderPanels(directory);
    renderSettings(directory);
    return 0;
}
