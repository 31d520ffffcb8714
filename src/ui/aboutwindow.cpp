#include "aboutwindow.h"

#include "core/version.h"

#include "ui/productpicture.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace klaxor {

AboutWindow::AboutWindow(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmabout"));
    // The name as the label and the menu spell it in the user's language.
    setWindowTitle(tr("About Klaxor! %1").arg(QLatin1String(kVersion)));
    setModal(false);

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setPixmap(productPixmap(64, picture->devicePixelRatioF()));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto *name = new QLabel(tr("Klaxor! Version %1\nfrom the Klaxor project").arg(QLatin1String(kVersion)), this);
    name->setObjectName(QStringLiteral("lblabout"));
    QFont big = name->font();
    big.setBold(true);
    name->setFont(big);

    auto *credits = new QLabel(tr("Written by the Klaxor developers.\nFree software for pagers and modems."), this);
    credits->setObjectName(QStringLiteral("Label1"));

    // The notice the GPL asks an interactive program to show.
    auto *notice = new QLabel(tr("Copyright 2026 Klaxor developers.\n"
                                 "This program is free software: you can redistribute it and/or modify\n"
                                 "it under the terms of the GNU General Public License as published by\n"
                                 "the Free Software Foundation, either version 3 of the License, or\n"
                                 "(at your option) any later version.\n"
                                 "It comes with ABSOLUTELY NO WARRANTY; Help has the details."),
                              this);
    notice->setObjectName(QStringLiteral("lbllicense"));
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("cmdabout"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QWidget::hide);

    auto *texts = new QVBoxLayout;
    texts->addWidget(name);
    texts->addSpacing(8);
    texts->addWidget(credits);
    texts->addSpacing(8);
    texts->addWidget(notice);
    texts->addStretch(1);
    auto *top = new QHBoxLayout;
    top->addWidget(picture);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addLayout(top);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    setFixedSize(sizeHint());
}

AboutWindow::~AboutWindow() = default;

void AboutWindow::showAbout() {
    show();
    raise();
    activateWindow();
}

}  // namespace klaxor
