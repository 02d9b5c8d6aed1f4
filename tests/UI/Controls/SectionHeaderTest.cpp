#include "UI/Controls/SectionHeader.h"

#include "UI/Inspector/InspectorFixture.h"

#include <QAccessible>
#include <QLabel>

#include <memory>

namespace {

TEST(SectionHeader, AnUpperCaseTitleAnnouncedAsAHeading)
{
    ensureWidgetApplication();
    struct Case {
        QString title;
        QString shown;
    };
    const Case cases[] = {
        {QStringLiteral("Shadow"), QStringLiteral("SHADOW")},
        {QStringLiteral("ZOOM"), QStringLiteral("ZOOM")},
        {QStringLiteral("Straße"), QStringLiteral("STRASSE")},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const std::unique_ptr<QLabel> header(sectionHeader(c.title));
        EXPECT_EQ(header->text(), c.shown);
        EXPECT_EQ(header->font().bold(), true);
        EXPECT_NEAR(header->font().letterSpacing(), 1.2, 1.0 / 64) << "fonts keep spacing in 64ths";
        EXPECT_NEAR(header->palette().color(QPalette::WindowText).alphaF(), 0.4, 0.01);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(header.get());
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Heading);
    }
}

} // namespace
