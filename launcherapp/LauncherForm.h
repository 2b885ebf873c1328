#pragma once

class QCheckBox;
class QFrame;
class QLabel;
class QMainWindow;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QWidget;

namespace appkit {
class WebView;
}

// The launcher window's form: 33 widgets on a frameless 783 x 557 window, in
// the order setupUi creates them. The widgets belong to the window.
class ovlauncherClass {
public:
    // Builds every widget on `window`, raises them in their stacking order,
    // captions them and ties the speed button to the speed check box.
    void setupUi(QMainWindow* window);
    void retranslateUi(QMainWindow* window);

    QWidget* centralWidget = nullptr;
    QPushButton* bt_start = nullptr;
    QLabel* lb_totalrate = nullptr;
    QLabel* lb_speed = nullptr;
    QLabel* lb_downloadrate = nullptr;
    QLabel* lb_count = nullptr;
    QLabel* lb_prg1 = nullptr;
    QLabel* lb_static2 = nullptr;
    QLabel* lb_msg = nullptr;
    QPushButton* bt_close = nullptr;
    QPushButton* bt_filecheck = nullptr;
    QProgressBar* pb_download = nullptr;
    QProgressBar* pb_total = nullptr;
    QCheckBox* cb_dummyop = nullptr;
    QTextEdit* textEditLogger = nullptr;
    appkit::WebView* webView = nullptr;
    QLabel* lb_msg_shadow = nullptr;
    QLabel* lb_downloadrate_shadow = nullptr;
    QLabel* lb_totalrate_shadow = nullptr;
    QLabel* lb_static2_2 = nullptr;
    QLabel* lb_prg1_shadow = nullptr;
    QPushButton* bt_config = nullptr;
    QLabel* lb_count_shadow = nullptr;
    QTextEdit* textEditLogger_2 = nullptr;
    QPushButton* bt_downspeed = nullptr;
    QWidget* div1 = nullptr;
    QWidget* div2 = nullptr;
    QCheckBox* cb_downspeed = nullptr;
    QFrame* frame = nullptr;
    QFrame* img_vron_logo = nullptr;
    QTextEdit* peer_logger = nullptr;
    QLabel* lb_version = nullptr;
    QLabel* lb_version_shadow = nullptr;
};
