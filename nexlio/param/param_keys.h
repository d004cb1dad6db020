// The keys of "config.ini" that stand one by one (the families of head gaps and vertical adjustments are
// generated in print_param.cpp): X(index, name, device default). Every key name is written here once.
#pragma once

// clang-format off
#define NEXLIO_PARAM_SINGLE_KEYS(X) \
    X(0, distance_before_color_0, 0) \
    X(1, distance_color_0_color_1, 16) \
    X(2, distance_color_1_color_2, 54) \
    X(3, distance_color_2_color_3, 16) \
    X(4, distance_color_3_color_4, 54) \
    X(5, distance_color_4_color_5, 16) \
    X(6, distance_color_5_color_6, 54) \
    X(7, distance_color_6_color_7, 16) \
    X(8, distance_color_0_color_1_R, 16) \
    X(9, distance_color_1_color_2_R, 54) \
    X(10, distance_color_2_color_3_R, 16) \
    X(11, distance_color_3_color_4_R, 54) \
    X(12, distance_color_4_color_5_R, 16) \
    X(13, distance_color_5_color_6_R, 54) \
    X(14, distance_color_6_color_7_R, 16) \
    X(15, distance_color_0_color_1_extra, 0) \
    X(16, distance_color_1_color_2_extra, 0) \
    X(17, distance_color_2_color_3_extra, 0) \
    X(18, distance_color_3_color_4_extra, 0) \
    X(19, distance_color_4_color_5_extra, 0) \
    X(20, distance_color_5_color_6_extra, 0) \
    X(21, distance_color_6_color_7_extra, 0) \
    X(22, distance_color_0_color_1_R_extra, 0) \
    X(23, distance_color_1_color_2_R_extra, 0) \
    X(24, distance_color_2_color_3_R_extra, 0) \
    X(25, distance_color_3_color_4_R_extra, 0) \
    X(26, distance_color_4_color_5_R_extra, 0) \
    X(27, distance_color_5_color_6_R_extra, 0) \
    X(28, distance_color_6_color_7_R_extra, 0) \
    X(77, distance_carriage_paper, 1566333) \
    X(78, paint_color_block, 0) \
    X(79, paint_color_block_width, 100000) \
    X(80, color_block_picture_distance, 0) \
    X(81, pass_num, 4) \
    X(82, group_heads_open, 1) \
    X(83, group_heads_overlap, 0) \
    X(84, Distance_vert_colors1, 0) \
    X(85, Distance_vert_colors2, 0) \
    X(86, Distance_vert_colors3, 0) \
    X(87, Distance_vert_colors4, 0) \
    X(88, Distance_vert_colors5, 0) \
    X(89, Distance_vert_colors6, 0) \
    X(90, Distance_vert_colors7, 0) \
    X(91, OneSizePrint, 0) \
    X(92, FlashGush, 0) \
    X(93, FlashGushFreq, 100) \
    X(94, FlashGushlines, 10) \
    X(95, FlashGushTime, 1) \
    X(96, PrintClear, 0) \
    X(97, PrintClearLines, 10) \
    X(98, VertMotorOneStepLength, 265957) \
    X(99, VertMotorAdjust, 0) \
    X(100, MachineTotalSteps, 13275) \
    X(101, Clear_K_C, 260) \
    X(102, Clear_C_M, 260) \
    X(103, Clear_M_Y, 260) \
    X(104, Clear_Y_END, 260) \
    X(105, Speed_setting, 2) \
    X(106, Motor_Speed_100, 10) \
    X(107, Motor_Speed_250, 24) \
    X(108, Motor_Speed_330, 28) \
    X(109, Clear_suck_num, 4) \
    X(110, Clear_motor_speed, 4) \
    X(111, Vert_Speed_setting, 0) \
    X(112, Vert_motor_speed_1, 15) \
    X(113, Vert_motor_speed_2, 30) \
    X(114, Vert_motor_speed_3, 40) \
    X(115, Printer_type, 23) \
    X(116, HorzMotorBeginDirection, 1) \
    X(117, PrintHeaderArrageMode, 0) \
    X(118, PrintHeaderPosition, 1) \
    X(119, PrintHeaderHighToLowSelect, 1) \
    X(120, ClearPrintHeadDirection, -18) \
    X(181, PrintHorzAdjust1Speed, 0) \
    X(182, PrintHorzAdjust2Speed, 5) \
    X(183, PrintHorzAdjust3Speed, 5) \
    X(184, ConfigFreqNum, 2) \
    X(185, MachineFactorySetting, 4) \
    X(186, AutoAdjustPaperDown, 0) \
    X(187, AutoCutPaper, 0) \
    X(188, PicToPaperDistance, 0) \
    X(189, VertAdjustUsePass, 2) \
    X(190, MotorMoveDirection, 0) \
    X(191, step_to_mulse, 200240) \
    X(192, step_motor_jiezhi, 0) \
    X(193, color_select_kcmylclm, 255) \
    X(194, is_clear_pass_touch, 0) \
    X(195, clear_pass_touch, 20) \
    X(196, finish_print_vert_direction, 0) \
    X(197, finish_Print_Vert_distance, 190000) \
    X(198, pump_work_time, 1000) \
    X(199, pump_work_over_time, 1000) \
    X(200, flash_freq_normal, 20) \
    X(201, flash_freq_clear, 20) \
    X(202, flash_freq_time, 1000) \
    X(203, printhead_begin_not_use, 0) \
    X(204, printhead_end_not_use, 0) \
    X(205, is_set_vert_once_move, 0) \
    X(206, vert_once_move, 2000000) \
    X(207, clear_finish_wait_time, 1000) \
    X(208, horz_motor_to_zero_speed, 1) \
    X(209, single_print_speed, 28) \
    X(210, vert_motor_total_length, 30000) \
    X(211, vert_begin_length, 0) \
    X(212, horz_motor_zero_pos, 20) \
    X(213, vert_motor_zero_pos, 0) \
    X(214, vert_motor_to_zero_speed, 4) \
    X(215, clear_other_steps, 0) \
    X(216, uv_lamp_distance, 0) \
    X(217, is_begin_vert_motor_move, 0) \
    X(218, horz_motor_speed_up_steps, 22) \
    X(219, clear_pass_touch_width, 360) \
    X(220, clear_pass_touch_height, 64) \
    X(221, protect_printhead_distance, 3000) \
    X(222, printhead_clear_time, 3000) \
    X(223, printhead_clear_over_time, 3000) \
    X(224, Clear_Y_LC, 0) \
    X(225, Clear_LC_LM, 0) \
    X(226, Clear_End_Pump, 0) \
    X(227, cut_paper_length, 13402) \
    X(228, test_paper_finish_flag, 0) \
    X(229, test_paper_begin_pos, 1070) \
    X(230, test_paper_end_pos, 7525) \
    X(231, print_eclosion_type, 0) \
    X(232, print_eclosion_type_length, 0) \
    X(233, print_dpi_type, 5) \
    X(234, print_adjust_pos_mode, 0) \
    X(235, clear_other_steps2, 0) \
    X(236, base_point_distance, 1110) \
    X(237, flash_point_distance, 787) \
    X(238, vert_motor_begin_move_distance, 0) \
    X(239, print_horz_adjust_L, 6) \
    X(240, single_color_use_total_printhead, 0) \
    X(241, print_horz_adjust_1Mode_Speed1, 0) \
    X(242, print_horz_adjust_2Mode_Speed1, 0) \
    X(243, print_horz_adjust_3Mode_Speed1, 5) \
    X(244, print_horz_adjust_1Mode_Speed2, 0) \
    X(245, print_horz_adjust_2Mode_Speed2, 0) \
    X(246, print_horz_adjust_3Mode_Speed2, 6) \
    X(247, print_horz_adjust_1Mode_Speed3, 0) \
    X(248, print_horz_adjust_2Mode_Speed3, 0) \
    X(249, print_horz_adjust_3Mode_Speed3, 5) \
    X(250, print_horz_adjust_L_1Mode_Speed1, 0) \
    X(251, print_horz_adjust_L_2Mode_Speed1, 0) \
    X(252, print_horz_adjust_L_3Mode_Speed1, 5) \
    X(253, print_horz_adjust_L_1Mode_Speed2, 0) \
    X(254, print_horz_adjust_L_2Mode_Speed2, 0) \
    X(255, print_horz_adjust_L_3Mode_Speed2, 5) \
    X(256, print_horz_adjust_L_1Mode_Speed3, 0) \
    X(257, print_horz_adjust_L_2Mode_Speed3, 0) \
    X(258, print_horz_adjust_L_3Mode_Speed3, 3) \
    X(259, print_horz_adjust_4PMode_Speed1, 5) \
    X(260, print_horz_adjust_L_4PMode_Speed1, 5) \
    X(261, printhead_voltage, 0) \
    X(262, print_overwrite_times, 1) \
    X(263, Fan_Speed_Setting, 0) \
    X(264, Fan_High_Speed, 250) \
    X(265, Fan_Middle_Speed, 220) \
    X(266, Fan_Low_Speed, 200) \
    X(267, QJ23_clean_time_to_step_1, 1000) \
    X(268, QJ23_clear_time_to_step_2, 1000) \
    X(269, QJ23_clear_time_to_step_3, 1000) \
    X(270, QJ23_clear_time_to_step_4, 1000) \
    X(271, QJ23_clear_time_to_step_5, 1000) \
    X(272, QJ23_clear_time_to_step_6, 1000) \
    X(273, QJ23_clear_time_to_step_7, 1000) \
    X(274, QJ23_clear_time_to_step_8, 1000) \
    X(275, QJ23_clean_mode, 0) \
    X(276, wait_time_to_flash, 240) \
    X(277, ink_mode_select, 0) \
    X(278, finish_once_flash_times, 20) \
    X(279, save_front_set_heat_tempreture, 50) \
    X(280, save_mid_set_heat_tempreture, 40) \
    X(281, save_back_set_heat_tempreture, 30) \
    X(282, printer_print_mode_360, 0) \
    X(283, dornvick_ip_address_1, 192) \
    X(284, dornvick_ip_address_2, 168) \
    X(285, dornvick_ip_address_3, 1) \
    X(286, dornvick_ip_address_4, 100) \
    X(287, FanCloseTime, 10) \
    X(288, UV1LampL2ROpenOrClose, 0) \
    X(289, UV1LampR2LOpenOrClose, 0) \
    X(290, UV2LampL2ROpenOrClose, 0) \
    X(291, UV2LampR2LOpenOrClose, 0) \
    X(292, UV1LampDistance, 0) \
    X(293, UV2LampDistance, 0) \
    X(294, printer_server_port, 9100) \
    X(295, one_size_print_direction, 0) \
    X(296, before_cut_paper_vert_move_length, 850) \
    X(297, 8color_printer_uv_mode, 0) \
    X(298, pingban_print_white_1_2_lines_data, 4) \
    X(299, pingban_print_white_3_4_lines_data, 4) \
    X(300, pingban_print_white_5_6_lines_data, 4) \
    X(301, pingban_print_white_7_8_lines_data, 4) \
    X(302, PrintOverYPos, 0) \
    X(303, PrintPosToPrintHeadDistance, 100) \
    X(304, VertPosToPrintHeadDistance, 0) \
    X(305, PrintPosToColorBlockMinDistance, 60) \
    X(306, 8color_printer_color_mode, 0) \
    X(307, keziji_x_step_to_mulse, 8834) \
    X(308, keziji_y_step_to_mulse, 31250) \
    X(309, keziji_x_adjust_num, 0) \
    X(310, keziji_y_adjust_num, 0) \
    X(311, keziji_x_y_dpi, 1016) \
    X(312, keziji_x_speedup_steps, 22) \
    X(313, keziji_y_speedup_steps, 22) \
    X(314, keziji_x_move_speed, 10) \
    X(315, keziji_y_move_speed, 10) \
    X(316, keziji_horz_origin_pos, 0) \
    X(317, keziji_vert_origin_pos, 0) \
    X(318, keziji_before_move_to_hot_distance, 0) \
    X(319, keziji_before_hot_time, 5) \
    X(380, Keziji_UseLine_Steps, 10) \
    X(381, Keziji_PrintHorzAdjust, 0) \
    X(382, IsUseNewPrintModePrint, 0) \
    X(383, Jiami_Printhead_Print_Length, 100) \
    X(384, Jiami_Printhead_NoPrint_Length, 0) \
    X(385, Keziji_if_Release_Paper_Print, 0) \
    X(386, Keziji_if_Add_Kezi_Flag, 0) \
    X(387, Is_Adjust_Vert_Motor_Move, 0) \
    X(388, Adjust_Vert_Motor_Move_Device_Dpi, 10000) \

// Keys with a plain getter Get_<key> and a plain setter Set_<key>.
#define NEXLIO_PARAM_GETTERS(X) \
    X(paint_color_block) \
    X(pass_num) \
    X(group_heads_open) \
    X(group_heads_overlap) \
    X(MachineTotalSteps) \
    X(Clear_K_C) \
    X(Clear_C_M) \
    X(Clear_M_Y) \
    X(Clear_Y_END) \
    X(Clear_Y_LC) \
    X(Clear_LC_LM) \
    X(Clear_End_Pump) \
    X(Speed_setting) \
    X(Clear_suck_num) \
    X(Clear_motor_speed) \
    X(Printer_type) \
    X(HorzMotorBeginDirection) \
    X(PrintHeaderArrageMode) \
    X(PrintHeaderPosition) \
    X(ClearPrintHeadDirection) \
    X(PrintHeaderHighToLowSelect) \
    X(ConfigFreqNum) \
    X(MachineFactorySetting) \
    X(AutoAdjustPaperDown) \
    X(AutoCutPaper) \
    X(VertAdjustUsePass) \
    X(MotorMoveDirection) \
    X(step_motor_jiezhi) \
    X(color_select_kcmylclm) \
    X(clear_pass_touch) \
    X(finish_print_vert_direction) \
    X(pump_work_time) \
    X(pump_work_over_time) \
    X(flash_freq_normal) \
    X(flash_freq_clear) \
    X(flash_freq_time) \
    X(printhead_begin_not_use) \
    X(printhead_end_not_use) \
    X(is_set_vert_once_move) \
    X(vert_motor_total_length) \
    X(vert_begin_length) \
    X(horz_motor_to_zero_speed) \
    X(single_print_speed) \
    X(horz_motor_zero_pos) \
    X(vert_motor_zero_pos) \
    X(vert_motor_to_zero_speed) \
    X(clear_other_steps) \
    X(uv_lamp_distance) \
    X(is_begin_vert_motor_move) \
    X(horz_motor_speed_up_steps) \
    X(clear_pass_touch_width) \
    X(clear_pass_touch_height) \
    X(protect_printhead_distance) \
    X(printhead_clear_time) \
    X(printhead_clear_over_time) \
    X(cut_paper_length) \
    X(test_paper_finish_flag) \
    X(test_paper_begin_pos) \
    X(test_paper_end_pos) \
    X(print_eclosion_type) \
    X(print_adjust_pos_mode) \
    X(clear_other_steps2) \
    X(base_point_distance) \
    X(flash_point_distance) \
    X(vert_motor_begin_move_distance) \
    X(single_color_use_total_printhead) \
    X(printhead_voltage) \
    X(print_overwrite_times) \
    X(Fan_Speed_Setting) \
    X(QJ23_clean_time_to_step_1) \
    X(QJ23_clear_time_to_step_2) \
    X(QJ23_clear_time_to_step_3) \
    X(QJ23_clear_time_to_step_4) \
    X(QJ23_clear_time_to_step_5) \
    X(QJ23_clear_time_to_step_6) \
    X(QJ23_clear_time_to_step_7) \
    X(QJ23_clear_time_to_step_8) \
    X(QJ23_clean_mode) \
    X(wait_time_to_flash) \
    X(ink_mode_select) \
    X(finish_once_flash_times) \
    X(save_front_set_heat_tempreture) \
    X(save_mid_set_heat_tempreture) \
    X(save_back_set_heat_tempreture) \
    X(printer_print_mode_360) \
    X(FanCloseTime) \
    X(UV1LampL2ROpenOrClose) \
    X(UV1LampR2LOpenOrClose) \
    X(UV2LampL2ROpenOrClose) \
    X(UV2LampR2LOpenOrClose) \
    X(UV1LampDistance) \
    X(UV2LampDistance) \
    X(one_size_print_direction) \
    X(before_cut_paper_vert_move_length) \
    X(8color_printer_uv_mode) \
    X(pingban_print_white_1_2_lines_data) \
    X(pingban_print_white_3_4_lines_data) \
    X(pingban_print_white_5_6_lines_data) \
    X(pingban_print_white_7_8_lines_data) \
    X(PrintOverYPos) \
    X(PrintPosToPrintHeadDistance) \
    X(VertPosToPrintHeadDistance) \
    X(PrintPosToColorBlockMinDistance) \
    X(8color_printer_color_mode) \
    X(keziji_x_speedup_steps) \
    X(keziji_y_speedup_steps) \
    X(keziji_x_move_speed) \
    X(keziji_y_move_speed) \
    X(keziji_before_move_to_hot_distance) \
    X(keziji_before_hot_time) \
    X(Keziji_UseLine_Steps) \
    X(Keziji_PrintHorzAdjust) \
    X(IsUseNewPrintModePrint) \
    X(Jiami_Printhead_Print_Length) \
    X(Jiami_Printhead_NoPrint_Length) \
    X(Keziji_if_Release_Paper_Print) \
    X(Keziji_if_Add_Kezi_Flag) \
    X(Is_Adjust_Vert_Motor_Move) \
    X(printer_server_port) \

// The names stay bare because the user of the list pastes a prefix onto them; a token such as
// 8color_printer_uv_mode is no identifier until then. A key belongs here only if its setter stores
// the integer unchanged. Fixed-point keys are left out, since their setters multiply by 10000:
// Set_vert_once_move(200.0) stores 2000000. So is print_eclosion_type, whose setter also writes
// is_clear_pass_touch. FlashGushlines and is_clear_pass_touch are here but not among the plain
// getters, because reading them takes extra logic: the first turns 0 into 1, the second depends on
// IsUseNewPrintModePrint.
#define NEXLIO_PARAM_SETTERS(X) \
    X(paint_color_block) \
    X(pass_num) \
    X(MachineTotalSteps) \
    X(ConfigFreqNum) \
    X(AutoAdjustPaperDown) \
    X(VertAdjustUsePass) \
    X(step_motor_jiezhi) \
    X(is_clear_pass_touch) \
    X(vert_begin_length) \
    X(is_begin_vert_motor_move) \
    X(test_paper_finish_flag) \
    X(test_paper_begin_pos) \
    X(test_paper_end_pos) \
    X(print_adjust_pos_mode) \
    X(vert_motor_begin_move_distance) \
    X(print_overwrite_times) \
    X(FlashGushlines) \
    X(Fan_Speed_Setting) \
    X(save_front_set_heat_tempreture) \
    X(save_mid_set_heat_tempreture) \
    X(save_back_set_heat_tempreture) \
    X(printer_print_mode_360) \
    X(FanCloseTime) \
    X(UV1LampL2ROpenOrClose) \
    X(UV1LampR2LOpenOrClose) \
    X(UV2LampL2ROpenOrClose) \
    X(UV2LampR2LOpenOrClose) \
    X(8color_printer_uv_mode) \
    X(pingban_print_white_1_2_lines_data) \
    X(pingban_print_white_3_4_lines_data) \
    X(pingban_print_white_5_6_lines_data) \
    X(pingban_print_white_7_8_lines_data) \
    X(Clear_K_C) \
    X(Clear_C_M) \
    X(Clear_M_Y) \
    X(Clear_Y_END) \
    X(Clear_Y_LC) \
    X(Clear_LC_LM) \
    X(Clear_End_Pump) \
    X(color_select_kcmylclm) \
    X(is_set_vert_once_move) \
    X(vert_motor_total_length) \
    X(single_print_speed) \
    X(horz_motor_zero_pos) \
    X(vert_motor_zero_pos) \
    X(protect_printhead_distance) \
    X(printhead_clear_time) \
    X(printhead_clear_over_time) \
    X(cut_paper_length) \
    X(base_point_distance) \
    X(single_color_use_total_printhead) \
    X(printhead_voltage) \
    X(ink_mode_select) \
    X(printer_server_port) \
    X(one_size_print_direction) \
    X(PrintOverYPos) \
    X(PrintPosToPrintHeadDistance) \
    X(VertPosToPrintHeadDistance) \
    X(8color_printer_color_mode)

// clang-format on
