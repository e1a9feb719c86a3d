#include "ui/Unit_Login.h"

#include "ui/Artwork.h"

namespace vorenta::ui {

TForm2::TForm2()
    : Form({.className = L"TForm2",
            .caption = "管理登录",
            .clientWidth = 294,
            .clientHeight = 161,
            .icon = TheArtwork().windowIcon}) {
  GroupBox1.Create(this, {.rect = {0, 0, 294, 138}, .tabOrder = 0});
  Label1.Create(&GroupBox1, {.rect = {16, 24, 104, 13}, .caption = "请输入管理密码："});
  Edit_LoginPass.Create(
      &GroupBox1,
      {.rect = {40, 56, 220, 25}, .tabOrder = 0, .passwordChar = L'*', .border = false});
  Button_Logining.Create(&GroupBox1, {.rect = {102, 96, 75, 25}, .caption = "进入", .tabOrder = 1});
  Button2.Create(&GroupBox1, {.rect = {184, 96, 75, 25}, .caption = "退出", .tabOrder = 2});
  Edit_Error.Create(
      &GroupBox1,
      {.rect = {24, 117, 33, 21}, .text = "0", .visible = false, .tabOrder = 3, .border = false});
  Edit_LoginPass_Temp.Create(&GroupBox1,
                             {.rect = {40, 88, 217, 21}, .visible = false, .tabOrder = 4});
  StatusBar1.Create(this,
                    {.rect = {0, 138, 294, 23}, .panelWidths = {294}, .lastPanelFills = true});
  GroupBox1.ApplyTabOrder();
  ApplyTabOrder();
}

TForm2::~TForm2() { DestroyHandle(); }

}  // namespace vorenta::ui
