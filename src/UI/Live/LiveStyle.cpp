#include "UI/Live/LiveStyle.h"

#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"

#include <QLabel>

#include <variant>

QColor withOpacity(const QColor& colour, double opacity)
{
    QColor result = colour;
    result.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return result;
}

QColor statusColor(const LiveState::ConnectionState& state)
{
    using ConnectionState = LiveState::ConnectionState;
    struct Colour {
        QColor operator()(const ConnectionState::Failed&) const { return Brand::destructive(); }
        QColor operator()(ConnectionState::Disconnected) const { return liveWhiteAt(0.3); }
        QColor operator()(ConnectionState::Connecting) const { return Brand::warning(); }
        QColor operator()(ConnectionState::Identifying) const { return Brand::warning(); }
        QColor operator()(ConnectionState::Loading) const { return Brand::warning(); }
        QColor operator()(ConnectionState::Connected) const { return Brand::success(); }
    };
    return std::visit(Colour{}, state.value);
}

void setLabelColour(QLabel& label, const QColor& colour)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    setLabelColour(*label, colour);
    return label;
}

void setSymbol(QLabel& label, std::string_view symbol, double size, const QColor& colour)
{
    label.setPixmap(Symbols::pixmap(symbol, size, colour, label.devicePixelRatioF()));
    label.setProperty("symbol", QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size())));
}

QLabel* symbolLabel(std::string_view symbol, double size, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    setSymbol(*label, symbol, size, colour);
    return label;
}
