/*
 * Registers the editor window's class inside the initializer of a function-local static, which C++
 * runs only once, even with concurrent first calls.
 */
#include "scripting/editor/ScriptingEditorRegistration.h"

#include "gui/kmFormRegistry.h"
#include "scripting/editor/FastScriptEditUnit.h"
#include "scripting/forms/ScriptingFormsRegistration.h"

void RegisterScriptingEditor()
{
    static const bool registered = [] {
        RegisterScriptingForms();
        RegisterFormClass<TFastScriptEditorForm>();
        return true;
    }();
    Q_UNUSED(registered);
}
