#pragma once

#include "Unit1.h"
#include "modal.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <memory>

// A fresh main window, shown, with the program's state as at start-up.
class FormFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::ranges::fill(LogoBuffer, 0);
        CurrentFileName.clear();
        form = std::make_unique<TForm1>();
        form->ShowAtDesignedPlace();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override { form.reset(); }

    // Clicks "Convert and Save" and saves under `name` in the real save dialog.
    void ConvertAndSaveAs(const std::string& name) {
        ModalWatch<QFileDialog> dialog(
            [name](QFileDialog* d) { TypeFileNameAndConfirm(d, QString::fromStdString(name)); });
        QTest::mouseClick(form->Button2, Qt::LeftButton);
    }

    TempDir dir;
    std::unique_ptr<TForm1> form;
};
