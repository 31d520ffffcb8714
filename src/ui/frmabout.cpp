#include "frmabout.h"

#include "frmsplash.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace klaxor {

FrmAbout::FrmAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmabout"));
    setWindowTitle(QStringLiteral("About Klaxor! 1.5"));
    setModal(false);

    auto *picture = new QLabel(this);
    picture->setPixmap(productPixmap(64));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    lblabout = new QLabel(QStringLiteral("Klaxor! Version 1.5\nfrom the Klaxor project"), this);
    lblabout->setObjectName(QStringLiteral("lblabout"));
    QFont big = lblabout->font();
    big.setBold(true);
    lblabout->setFont(big);

    Label1 = new QLabel(QStringLiteral("Written by the Klaxor developers.\nFree software for pagers and modems."),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));

    cmdabout = new QPushButton(QStringLiteral("OK"), this);
    cmdabout->setObjectName(QStringLiteral("cmdabout"));
    cmdabout->setDefault(true);
    connect(cmdabout, &QPushButton::clicked, this, &QWidget::hide);

    auto *texts = new QVBoxLayout;
    texts->addWidget(lblabout);
    texts->addSpacing(8);
    texts->addWidget(Label1);
    texts->addStretch(1);
    auto *top = new QHBoxLayout;
    top->addWidget(picture);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdabout);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addLayout(top);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    setFixedSize(sizeHint());
}

FrmAbout::~FrmAbout() = default;

void FrmAbout::showAbout() {
    show();
    raise();
    activateWindow();
}

}  // namespace klaxor
