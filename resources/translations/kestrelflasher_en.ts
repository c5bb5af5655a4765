<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>Artwork</name>
    <message>
        <source>ROM市场</source>
        <translation>Market</translation>
    </message>
    <message>
        <source>一键刷机</source>
        <translation>Flash ROM</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>准备备份</source>
        <translation>Prepare</translation>
    </message>
    <message>
        <source>刷机完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>刷机选项</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>备份名称</source>
        <translation>Backup</translation>
    </message>
    <message>
        <source>备份完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>安卓手机刷机助手</source>
        <translation>Android phone flashing tool</translation>
    </message>
    <message>
        <source>并在手机的“开发者选项”中打开USB调试。</source>
        <translation>USB debugging in Developer options.</translation>
    </message>
    <message>
        <source>我的手机</source>
        <translation>My Phone</translation>
    </message>
    <message>
        <source>未检测到手机</source>
        <translation>No phone found</translation>
    </message>
    <message>
        <source>正在刷机</source>
        <translation>Flashing</translation>
    </message>
    <message>
        <source>正在备份</source>
        <translation>Backing up</translation>
    </message>
    <message>
        <source>正在还原</source>
        <translation>Restoring</translation>
    </message>
    <message>
        <source>系统备份</source>
        <translation>Backup</translation>
    </message>
    <message>
        <source>系统还原</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>设备信息</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>请用USB数据线将手机连接到电脑，</source>
        <translation>Connect the phone by USB and enable</translation>
    </message>
    <message>
        <source>还原完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>连接后将自动识别手机</source>
        <translation>The phone is found once it is connected</translation>
    </message>
    <message>
        <source>选择ROM</source>
        <translation>Choose ROM</translation>
    </message>
    <message>
        <source>选择备份</source>
        <translation>Choose backup</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Enlarge</translation>
    </message>
    <message>
        <source>连接了多部手机</source>
        <translation>Several phones</translation>
    </message>
    <message>
        <source>手机已连接</source>
        <translation>Phone connected</translation>
    </message>
    <message>
        <source>但现在还不能使用，</source>
        <translation>but it cannot be used yet:</translation>
    </message>
    <message>
        <source>请按下方的提示操作。</source>
        <translation>please follow the hint below.</translation>
    </message>
    <message>
        <source>就绪后将自动识别手机</source>
        <translation>The phone is found once it is ready</translation>
    </message>
</context>
<context>
    <name>KestrelFlasher</name>
    <message>
        <source>浏览器引擎初始化失败。请确保 Qt WebEngine 库是正确的版本。</source>
        <translation>The browser engine could not start. Make sure the Qt WebEngine library is the right version.</translation>
    </message>
</context>
<context>
    <name>kf::CAboutDlg</name>
    <message>
        <source>关于 KestrelFlasher</source>
        <translation>About KestrelFlasher</translation>
    </message>
    <message>
        <source>安卓手机刷机、备份与还原工具</source>
        <translation>Flash and back up Android phones</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>kf::CBackupMobileDlg</name>
    <message>
        <source>立即备份</source>
        <translation>Back up</translation>
    </message>
    <message>
        <source>备份功能将会把您现有的系统备份到SD/TF卡中，请确保您的存储卡容量充足。

备份工程将耗时数分钟，期间手机会重启进入备份模式。

完成后再回到开机状态。</source>
        <translation>A backup saves the phone&apos;s whole system to its SD card: make sure the card has enough room.

The backup takes several minutes; the phone restarts into its recovery to make it.

Then it starts normally again.</translation>
    </message>
    <message>
        <source>正在备份</source>
        <translation>Backing up</translation>
    </message>
    <message>
        <source>备份失败：%1</source>
        <translation>Backup failed: %1</translation>
    </message>
    <message>
        <source>备份完成：%1（%2）</source>
        <translation>Backup done: %1 (%2)</translation>
    </message>
</context>
<context>
    <name>kf::CBootloaderView</name>
    <message>
        <source>手机处于Bootloader模式</source>
        <translation>Phone is in its bootloader</translation>
    </message>
    <message>
        <source>临时启动恢复镜像…</source>
        <translation>Boot recovery image…</translation>
    </message>
    <message>
        <source>安装恢复镜像…</source>
        <translation>Install recovery image…</translation>
    </message>
    <message>
        <source>重启到系统</source>
        <translation>Reboot to system</translation>
    </message>
    <message>
        <source>重启到恢复模式</source>
        <translation>Reboot to recovery</translation>
    </message>
    <message>
        <source>重启到Bootloader</source>
        <translation>Reboot to bootloader</translation>
    </message>
    <message>
        <source>选择恢复镜像</source>
        <translation>Choose a recovery image</translation>
    </message>
    <message>
        <source>启动镜像 (*.img);;所有文件 (*)</source>
        <translation>Boot images (*.img);;All files (*)</translation>
    </message>
    <message>
        <source>安装恢复镜像</source>
        <translation>Install recovery image</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>已解锁</source>
        <translation>unlocked</translation>
    </message>
    <message>
        <source>已锁定</source>
        <translation>locked</translation>
    </message>
    <message>
        <source>%1（共%2个槽位）</source>
        <translation>%1 (of %2 slots)</translation>
    </message>
    <message>
        <source>无（不是A/B分区的手机）</source>
        <translation>none (not an A/B phone)</translation>
    </message>
    <message>
        <source>有</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>无（恢复模式在boot分区中）</source>
        <translation>none (recovery is inside boot)</translation>
    </message>
    <message>
        <source>产品</source>
        <translation>Product</translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>Bootloader</source>
        <translation>Bootloader</translation>
    </message>
    <message>
        <source>当前槽位</source>
        <translation>Current slot</translation>
    </message>
    <message>
        <source>Bootloader版本</source>
        <translation>Bootloader version</translation>
    </message>
    <message>
        <source>Recovery分区</source>
        <translation>Recovery partition</translation>
    </message>
    <message>
        <source>：</source>
        <translation>: </translation>
    </message>
    <message>
        <source>选择一个恢复镜像（例如TWRP）临时启动，手机自己的恢复模式保持不变。</source>
        <translation>Choose a recovery image (TWRP, for instance) to boot once; the phone keeps its own recovery.</translation>
    </message>
    <message>
        <source>Bootloader已锁定：不能启动或刷入镜像。解锁会清除手机上的全部数据，需按厂商的步骤在手机上确认；本程序不会替您解锁。</source>
        <translation>The bootloader is locked: no image can be booted or flashed. Unlocking wipes all data on the phone and is confirmed on the phone as its maker describes; this program never unlocks it.</translation>
    </message>
    <message>
        <source>这部手机没有recovery分区，请使用“临时启动恢复镜像”</source>
        <translation>This phone has no recovery partition; use &quot;Boot recovery image&quot;</translation>
    </message>
    <message>
        <source>不能继续：%1</source>
        <translation>Cannot continue: %1</translation>
    </message>
    <message>
        <source>将把 %1 写入手机的recovery分区，替换手机原有的恢复模式，然后重启进入它。继续吗？</source>
        <translation>%1 will be written to the phone&apos;s recovery partition, replacing its own recovery, and the phone will restart into it. Continue?</translation>
    </message>
    <message>
        <source>正在发送 %1（%2 KB）…</source>
        <translation>Sending %1 (%2 KB)…</translation>
    </message>
    <message>
        <source>失败：%1</source>
        <translation>Failed: %1</translation>
    </message>
    <message>
        <source>镜像已启动，正在等待手机进入恢复模式…</source>
        <translation>The image has started; waiting for the phone in recovery…</translation>
    </message>
    <message>
        <source>…</source>
        <translation>…</translation>
    </message>
    <message>
        <source>：完成</source>
        <translation>: done</translation>
    </message>
</context>
<context>
    <name>kf::CBottomStatusView</name>
    <message>
        <source>主程序版本：1.0.0 </source>
        <translation>Version 1.0.0 </translation>
    </message>
</context>
<context>
    <name>kf::CBrushRomView</name>
    <message>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>下一步</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>一键Root</source>
        <translation>Root</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>正在刷机：</source>
        <translation>Flashing:</translation>
    </message>
    <message>
        <source>点击浏览按钮，选择想要刷入的ROM的文件</source>
        <translation>Click Browse and choose the ROM file to flash</translation>
    </message>
    <message>
        <source>系统备份</source>
        <translation>Backup</translation>
    </message>
    <message>
        <source>（刷机之前，建议先备份整个手机系统）</source>
        <translation>(back up the whole system before flashing)</translation>
    </message>
    <message>
        <source>刷入新的系统</source>
        <translation>New system</translation>
    </message>
    <message>
        <source>（清空数据）</source>
        <translation>(wipes data)</translation>
    </message>
    <message>
        <source>刷入系统升级包/RADIO</source>
        <translation>Update or radio</translation>
    </message>
    <message>
        <source>（不清空数据）</source>
        <translation>(keeps data)</translation>
    </message>
    <message>
        <source>警告文字：</source>
        <translation>Warning:</translation>
    </message>
    <message>
        <source>1.刷机前请确保手机有30%以上的电量，并打开手机上的USB调试模式</source>
        <translation>1. Charge the phone above 30% and turn on USB debugging first</translation>
    </message>
    <message>
        <source>2.刷入新系统后，原先的联系人、短信和已安装软件会被清空，请先备份好个人资料</source>
        <translation>2. A new system wipes contacts, messages and apps: back them up first</translation>
    </message>
    <message>
        <source>（ADB sideload 不能备份：需要 TWRP）</source>
        <translation>(ADB sideload cannot back up: needs TWRP)</translation>
    </message>
    <message>
        <source>（ADB sideload 不能清空数据）</source>
        <translation>(ADB sideload cannot wipe data)</translation>
    </message>
    <message>
        <source>上一次刷机没有成功：请确认选项，再按“下一步”重新开始</source>
        <translation>The last flash did not succeed: check the options, then press &quot;Next&quot; to try again</translation>
    </message>
    <message>
        <source>刷机准备</source>
        <translation>Preparing</translation>
    </message>
    <message>
        <source>检测设备完成</source>
        <translation>Phone checked</translation>
    </message>
    <message>
        <source>云端方案检测完成</source>
        <translation>Flash plan checked</translation>
    </message>
    <message>
        <source>完 成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>TWRP已执行完毕，手机正在重启回到Android系统。</source>
        <translation>TWRP has finished; the phone is restarting into Android.</translation>
    </message>
    <message>
        <source>刷机包已发送，恢复模式正在安装，这个过程需要几分钟，</source>
        <translation>The package was sent and recovery is installing it. This takes</translation>
    </message>
    <message>
        <source>完成后手机会自动重启。</source>
        <translation>a few minutes; then the phone restarts by itself.</translation>
    </message>
    <message>
        <source>手机已重启到恢复模式，正在自动刷机，这个过程需要5-15分钟，</source>
        <translation>The phone restarted into recovery and is flashing. This takes 5-15</translation>
    </message>
    <message>
        <source>完成后设备会自动回到Android系统。</source>
        <translation>minutes; then the phone returns to Android by itself.</translation>
    </message>
    <message>
        <source>如果设备长时间停留在刷机画面并未开始刷机，</source>
        <translation>If the phone stays on the recovery screen for long without flashing,</translation>
    </message>
    <message>
        <source>可以尝试按下电源键，或者拨插电池回到原来的系统</source>
        <translation>press the power key, or take the battery out and in, to go back.</translation>
    </message>
    <message>
        <source>没有可用的手机：请连接一部手机并打开USB调试</source>
        <translation>No phone: connect a phone and turn on USB debugging</translation>
    </message>
    <message>
        <source>请先点击浏览按钮，选择要刷入的刷机包</source>
        <translation>Click Browse first and choose the package to flash</translation>
    </message>
    <message>
        <source>上一次刷机还在结束，请稍候再试</source>
        <translation>The last flash is still ending; try again in a moment</translation>
    </message>
    <message>
        <source>上一次刷机没有成功。确定要再次刷入“%1”吗？</source>
        <translation>The last flash did not succeed. Flash &quot;%1&quot; again?</translation>
    </message>
    <message>
        <source>“刷入新的系统”会清空手机上的联系人、短信、已安装的软件和设置（SD卡上的文件保留）。</source>
        <translation>&quot;New system&quot; wipes the contacts, messages, apps and settings on the phone (files on the SD card stay).</translation>
    </message>
    <message>
        <source>刷机前会先备份整个手机系统。</source>
        <translation>The whole system is backed up before flashing.</translation>
    </message>
    <message>
        <source>没有选择系统备份：清空的资料将无法找回。</source>
        <translation>No backup chosen: what is wiped cannot be recovered.</translation>
    </message>
    <message>
        <source>这个刷机包有本程序无法预先判断的检查，它们要到清空数据之后才会在恢复模式中运行；建议先备份。</source>
        <translation>This package has checks that cannot be judged beforehand; recovery runs them only after the wipe. A backup first is advised.</translation>
    </message>
    <message>
        <source>确认刷机</source>
        <translation>Confirm flash</translation>
    </message>
    <message>
        <source>清空并刷机</source>
        <translation>Wipe and flash</translation>
    </message>
    <message>
        <source>再次刷机</source>
        <translation>Flash again</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>正在停止，并取回已发送到手机的文件…</source>
        <translation>Stopping, and taking back the files sent to the phone...</translation>
    </message>
    <message>
        <source>本程序不能Root手机。
通常的做法是：在手机的自定义恢复模式（如TWRP）中刷入一个Root刷机包。请先了解这样做对保修和系统更新的影响。</source>
        <translation>This program does not root phones.
A phone is usually rooted by flashing a root package in a custom recovery (such as TWRP). Learn first what this means for the warranty and system updates.</translation>
    </message>
    <message>
        <source>Android Rom 刷机包 (*.zip)</source>
        <translation>Android ROM packages (*.zip)</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>正在检查刷机包…</source>
        <translation>Checking the package...</translation>
    </message>
    <message>
        <source>不能刷入：%1</source>
        <translation>Cannot flash: %1</translation>
    </message>
    <message>
        <source>正在检查手机和刷机包</source>
        <translation>Checking the phone and the package</translation>
    </message>
    <message>
        <source>等待手机回来，以确认刷机结果</source>
        <translation>Waiting for the phone to come back, to confirm the result</translation>
    </message>
    <message>
        <source>检查未通过，没有传输任何文件</source>
        <translation>The check failed; nothing was sent</translation>
    </message>
    <message>
        <source>传输失败</source>
        <translation>Sending failed</translation>
    </message>
    <message>
        <source>正在通过 ADB sideload 发送刷机包</source>
        <translation>Sending the package by ADB sideload</translation>
    </message>
    <message>
        <source>手机和刷机包检查通过</source>
        <translation>Phone and package passed the check</translation>
    </message>
    <message>
        <source>发送ROM</source>
        <translation>Sending the ROM</translation>
    </message>
    <message>
        <source>已成功传输ROM到您的手机</source>
        <translation>The ROM is on your phone</translation>
    </message>
    <message>
        <source>正在重启手机到 sideload 模式</source>
        <translation>Restarting the phone into sideload mode</translation>
    </message>
    <message>
        <source>开始刷机</source>
        <translation>Flashing</translation>
    </message>
    <message>
        <source>正在为刷机做最后的准备</source>
        <translation>Making the last preparations</translation>
    </message>
    <message>
        <source>手机已进入恢复模式，请在手机上操作：</source>
        <translation>The phone is in recovery. On the phone:</translation>
    </message>
    <message>
        <source>1.用音量键选中“Apply update from ADB”</source>
        <translation>1. Select &quot;Apply update from ADB&quot; with the volume keys</translation>
    </message>
    <message>
        <source>2.按电源键确认</source>
        <translation>2. Press the power key to confirm</translation>
    </message>
    <message>
        <source>3.手机等待刷机包时，本程序会自动开始发送</source>
        <translation>3. Once the phone waits for the package, sending starts</translation>
    </message>
    <message>
        <source>%1 / %2 MB，%3 MB/s，剩余约 %4 秒</source>
        <translation>%1 / %2 MB, %3 MB/s, about %4 s left</translation>
    </message>
</context>
<context>
    <name>kf::CJobDlg</name>
    <message>
        <source>请先连接手机</source>
        <translation>Connect a phone first</translation>
    </message>
    <message>
        <source>手机正在恢复模式中工作，完成后会自动重启。正在等待结果，请不要拔下手机……</source>
        <translation>The phone is working in recovery and restarts when done. Waiting for the result; do not unplug the phone...</translation>
    </message>
    <message>
        <source>完  成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>返  回</source>
        <translation>Back</translation>
    </message>
</context>
<context>
    <name>kf::CLargeScreenView</name>
    <message>
        <source>手机屏幕</source>
        <translation>Phone screen</translation>
    </message>
    <message>
        <source>还没有手机屏幕的截屏，请稍后再试。</source>
        <translation>No screenshot of the phone yet. Please try again shortly.</translation>
    </message>
</context>
<context>
    <name>kf::CMainFrame</name>
    <message>
        <source>正在刷机、备份或还原。关闭窗口会停止它，并把已经传到手机上的恢复脚本删除。确定要关闭吗？</source>
        <translation>A flash, backup or restore is running. Closing the window stops it and removes the recovery script already copied to the phone. Close anyway?</translation>
    </message>
    <message>
        <source>正在下载刷机包。退出后下载暂停，下次启动后点击“继续下载”即可接着下载。
确定要退出吗？</source>
        <translation>ROM packages are downloading. Quitting pauses them; after the next start, click &quot;Resume&quot; to go on.
Quit anyway?</translation>
    </message>
    <message>
        <source>正在停止任务，并删除已经传到手机上的刷机包和恢复脚本。完成后窗口会自动关闭，请稍候……</source>
        <translation>Stopping the job and removing the package and recovery script already copied to the phone. The window closes by itself when that is done; please wait…</translation>
    </message>
</context>
<context>
    <name>kf::CMyMobileInfoDlg</name>
    <message>
        <source>设备型号：       %1</source>
        <translation>Model:               %1</translation>
    </message>
    <message>
        <source>厂商：             %1</source>
        <translation>Maker:               %1</translation>
    </message>
    <message>
        <source>销往地：          %1</source>
        <translation>Region:              %1</translation>
    </message>
    <message>
        <source>Bootloader：   %1</source>
        <translation>Bootloader:     %1</translation>
    </message>
    <message>
        <source>Radio版本：     %1</source>
        <translation>Radio:                %1</translation>
    </message>
    <message>
        <source>Android版本：  %1</source>
        <translation>Android:            %1</translation>
    </message>
    <message>
        <source>内部版本：        %1</source>
        <translation>Build:                 %1</translation>
    </message>
    <message>
        <source>内核版本：        %1</source>
        <translation>Kernel:               %1</translation>
    </message>
    <message>
        <source>是否Root：        %1</source>
        <translation>Rooted:             %1</translation>
    </message>
    <message>
        <source>设备信息</source>
        <translation>Phone details</translation>
    </message>
    <message>
        <source>手机：</source>
        <translation>Phone:</translation>
    </message>
    <message>
        <source>存储卡：</source>
        <translation>SD card:</translation>
    </message>
    <message>
        <source>无SD卡</source>
        <translation>No SD card</translation>
    </message>
    <message>
        <source>已用：  剩余：  总容量：</source>
        <translation>Used:  Free:  Total:</translation>
    </message>
    <message>
        <source>已用：%1  剩余：%2  总容量：%3</source>
        <translation>Used: %1  Free: %2  Total: %3</translation>
    </message>
    <message>
        <source>还没有手机屏幕的截屏，请稍后再试。</source>
        <translation>No screenshot of the phone yet. Please try again shortly.</translation>
    </message>
    <message>
        <source>保存截屏</source>
        <translation>Save screenshot</translation>
    </message>
    <message>
        <source>截屏文件 (*.bmp)</source>
        <translation>Screenshot (*.bmp)</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png)</source>
        <translation>PNG image (*.png)</translation>
    </message>
    <message>
        <source>文件“%1”已经存在。要替换它吗？</source>
        <translation>The file &quot;%1&quot; already exists. Replace it?</translation>
    </message>
    <message>
        <source>无法保存截屏到“%1”：%2</source>
        <translation>Cannot save the screenshot to &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>重新请求Root授权</source>
        <translation>Ask for root again</translation>
    </message>
    <message>
        <source>请在手机上允许Root授权</source>
        <translation>Allow root on the phone</translation>
    </message>
</context>
<context>
    <name>kf::CMyMobileView</name>
    <message>
        <source>刷机包排行暂时无法显示</source>
        <translation>The ROM ranking cannot be shown now</translation>
    </message>
    <message>
        <source>请检查网络连接，或稍后在“ROM市场”中查看。</source>
        <translation>Check the network connection, or look later in the &quot;Market&quot;.</translation>
    </message>
    <message>
        <source>重启到Bootloader</source>
        <translation>Reboot to bootloader</translation>
    </message>
    <message>
        <source>请先连接手机</source>
        <translation>Connect a phone first</translation>
    </message>
    <message>
        <source>请用USB数据线连接手机，并在手机上打开USB调试。连接成功后再点“重启到Bootloader”。</source>
        <translation>Connect the phone with a USB cable and turn on USB debugging on the phone. Once it is connected, press &quot;Reboot to bootloader&quot; again.</translation>
    </message>
    <message>
        <source>手机没有重启到Bootloader</source>
        <translation>The phone did not reboot to its bootloader</translation>
    </message>
    <message>
        <source>ADB的回答：%1</source>
        <translation>adb answered: %1</translation>
    </message>
</context>
<context>
    <name>kf::CNoneMobileView</name>
    <message>
        <source>手机已连接，但还没有允许这台电脑调试。请解锁手机屏幕，在“允许USB调试吗？”的提示中勾选“始终允许使用这台计算机进行调试”，然后点“确定”。</source>
        <translation>The phone is connected but has not allowed this computer to debug it. Unlock the phone; in &quot;Allow USB debugging?&quot; tick &quot;Always allow from this computer&quot;, then tap &quot;OK&quot;.</translation>
    </message>
    <message>
        <source>手机已连接，但当前用户没有权限访问它：系统缺少 adb 的 udev 规则。请安装 android-sdk-platform-tools-common 软件包（它提供 /lib/udev/rules.d/51-android.rules），然后拔下手机再重新插上。</source>
        <translation>The phone is connected, but this user may not use it: adb&apos;s udev rules are missing. Install the android-sdk-platform-tools-common package (it provides /lib/udev/rules.d/51-android.rules), then unplug the phone and plug it in again.</translation>
    </message>
    <message>
        <source>手机已连接，但处于离线状态，正在等待它恢复。如果长时间没有变化，请解锁手机，或重新插拔USB线。</source>
        <translation>The phone is connected but offline; waiting for it to come back. If nothing changes for a long time, unlock the phone or plug the USB cable in again.</translation>
    </message>
    <message>
        <source>手机已连接，但处于恢复模式。恢复模式下的操作请在手机上完成；需要查看手机信息或刷机时，请在恢复模式中选择重启进入系统。</source>
        <translation>The phone is connected but in recovery. Finish what you do in recovery on the phone; to see the phone&apos;s details or to flash, choose to reboot to the system in recovery.</translation>
    </message>
    <message>
        <source>手机已连接，正在恢复模式中等待侧载刷机包。完成或取消侧载后，请让手机重启进入系统。</source>
        <translation>The phone is connected and waits in recovery for a sideloaded package. When the sideload is done or cancelled, let the phone reboot to the system.</translation>
    </message>
    <message>
        <source>手机已连接，但处于救援模式。请在手机上选择重启进入系统。</source>
        <translation>The phone is connected but in rescue mode. Choose to reboot to the system on the phone.</translation>
    </message>
    <message>
        <source>手机已连接，但处于引导模式（Bootloader）。请在手机上选择启动系统（Start）。</source>
        <translation>The phone is connected but in its bootloader. Choose to start the system (Start) on the phone.</translation>
    </message>
    <message>
        <source>连接了多部手机，请只保留一部。本程序一次只操作一部手机，请拔下其余的手机。</source>
        <translation>Several phones are connected: keep only one. The program works with one phone at a time; unplug the others.</translation>
    </message>
</context>
<context>
    <name>kf::CRestoreMobileDlg</name>
    <message>
        <source>立即还原</source>
        <translation>Restore now</translation>
    </message>
    <message>
        <source>备份名称, 446; 大小, 177</source>
        <translation>Backup, 446; Size, 177</translation>
    </message>
    <message>
        <source>正在还原</source>
        <translation>Restoring</translation>
    </message>
    <message>
        <source>请先选择一个备份</source>
        <translation>Choose a backup first</translation>
    </message>
    <message>
        <source>确认还原</source>
        <translation>Confirm restore</translation>
    </message>
    <message>
        <source>还原会用备份“%1”覆盖手机现有的系统和数据，手机上现在的联系人、短信和软件会被替换，无法找回（SD卡上的文件保留）。
确定要还原吗？</source>
        <translation>Restoring &quot;%1&quot; overwrites the system and data on the phone: its contacts, messages and apps are replaced and cannot be recovered (files on the SD card stay).
Restore now?</translation>
    </message>
    <message>
        <source>还原</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>还原失败：%1</source>
        <translation>Restore failed: %1</translation>
    </message>
    <message>
        <source>还原完成：%1</source>
        <translation>Restore done: %1</translation>
    </message>
</context>
<context>
    <name>kf::CRomMarketView</name>
    <message>
        <source>刷机</source>
        <translation>Flash</translation>
    </message>
    <message>
        <source>请先连接手机</source>
        <translation>Connect a phone first</translation>
    </message>
    <message>
        <source>请用USB数据线连接手机，并在手机上打开USB调试。连接成功后再点“刷机”。</source>
        <translation>Connect the phone with a USB cable and turn on USB debugging on the phone. Once it is connected, press &quot;Flash&quot; again.</translation>
    </message>
    <message>
        <source>找不到这个刷机包</source>
        <translation>Package not found</translation>
    </message>
    <message>
        <source>刷机包已不在下载文件夹中，可能已被移动或删除。请重新下载。</source>
        <translation>The package is no longer in the download folder; it may have been moved or deleted. Download it again.</translation>
    </message>
</context>
<context>
    <name>kf::CTopView</name>
    <message>
        <source>ROM市场</source>
        <translation>ROM market</translation>
    </message>
    <message>
        <source>我的手机</source>
        <translation>My phone</translation>
    </message>
    <message>
        <source>一键刷机</source>
        <translation>Flash a ROM</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
</TS>
