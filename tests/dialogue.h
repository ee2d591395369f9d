// The programs' own texts, as the tests expect them on the screen and in
// transcripts.
#pragma once

#include <string>

namespace nomen::dialogue {

// The texts carry no line end. A test builds the expected transcript by adding "\n" after the
// title and the typed answer straight after a prompt, as in kDg + "37\n". Whole transcripts are
// compared, so the spelling here has to match the program's output letter for letter.
inline const std::string kTitle = "Programma dlja opredelenija nomenklatury karty";
inline const std::string kRectTitle = "Opredelenie nomenklatury karty po prjamougol'nym koordinatam";
inline const std::string kDg = "vvedi dolgoty v gradusah dg? ";
inline const std::string kDm = "vvedi dolgoty v minutah dm? ";
inline const std::string kShg = "vvedi shirotu v gradusah shg? ";
inline const std::string kShm = "vvedi shirotu v minutah shm? ";
inline const std::string kScale = "vvedi predpolagaemyj maschtab msh 10,5,3,2,1,0.5,0.25? ";
inline const std::string kAnother = "Posmotret' drugoj mashtab Y/N? ";
inline const std::string kContinue = "Prodolzhit'pabotu s drugim fragmentom Y/N? ";
inline const std::string kHitAnyKey = "Hit any key to return to system";
inline const std::string kX = "vvedi gorizontal'nuju koordinatu? ";
inline const std::string kY = "vvedi vertikal'nuju koordinatu? ";

}  // namespace nomen::dialogue
